#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/value_keypads.h"

namespace {

std::string Press(std::string text, const std::vector<const char*>& keys, bool numeric) {
    for (const char* key : keys) numeric ? hmi::ApplyNumericKey(text, key) : hmi::ApplyTextKey(text, key);
    return text;
}

TEST(NumericKeypad, KeysEditTheText) {
    struct Case {
        const char* before;
        std::vector<const char*> keys;
        const char* after;
    };
    const Case cases[] = {
        {"", {"1", "2", ".", "5"}, "12.5"},
        {"", {".", "."}, "."},
        {"1.5", {"."}, "1.5"},
        {"", {"+/-"}, "-"},
        {"-12", {"+/-"}, "12"},
        {"12", {"+/-"}, "-12"},
        {"12", {"退格", "退格", "退格"}, ""},
        {"-1.25", {"清空"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Press(c.before, c.keys, true), c.after) << c.before;
}

TEST(NumericKeypad, StopsAtThirtyOneBytes) {
    const std::string full(31, '9');
    EXPECT_EQ(Press(full, {"1", ".", "+/-"}, true), full);
    EXPECT_EQ(Press(full.substr(1), {"1", "2"}, true), full.substr(1) + "1");
    EXPECT_EQ(Press("-" + full.substr(1), {"+/-"}, true), full.substr(1)) << "removing the sign always works";
}

TEST(TextKeyboard, TypesPrintableAsciiAndRemovesWholeCharacters) {
    EXPECT_EQ(Press("", {"a", "B", "空格", "#", "é", "中"}, false), "aB #");
    EXPECT_EQ(Press("温度计", {"退格"}, false), "温度");
    EXPECT_EQ(Press("x€", {"退格", "退格", "退格"}, false), "");
    EXPECT_EQ(Press("abc", {"清空"}, false), "");
    const std::string full(4096, 'a');
    EXPECT_EQ(Press(full, {"b", "空格"}, false), full);
    EXPECT_EQ(Press(full.substr(1), {"b", "c"}, false), full.substr(1) + "b");
}

}  // namespace
