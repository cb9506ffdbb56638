/*
 * Covers the keys of the numeric keypad and the text keyboard, first as plain edits of a string
 * and then with the entry field drawn in a headless window. Press feeds key labels one by one to
 * the edit functions, with no GUI involved. The drawn test clicks the field, types one character
 * and looks at both the stored text and the messages on screen.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "display/value_keypads.h"
#include "model/records/widget_record.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"
#include "window/typed_characters.h"

namespace {

// text is a copy, and each key works on what the key before it left.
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
    // At 31 bytes a digit, a point and a new minus sign are all dropped. From 30 bytes the first
    // digit still fits and the second does not.
    EXPECT_EQ(Press(full, {"1", ".", "+/-"}, true), full);
    EXPECT_EQ(Press(full.substr(1), {"1", "2"}, true), full.substr(1) + "1");
    EXPECT_EQ(Press("-" + full.substr(1), {"+/-"}, true), full.substr(1)) << "removing the sign always works";
}

TEST(TextKeyboard, TypesPrintableAsciiAndRemovesWholeCharacters) {
    EXPECT_EQ(Press("", {"a", "B", "空格", "#", "é", "中"}, false), "aB #");
    // The last character takes three bytes in UTF-8, and one press has to remove all three.
    EXPECT_EQ(Press("温度计", {"退格"}, false), "温度");
    EXPECT_EQ(Press("x€", {"退格", "退格", "退格"}, false), "");
    EXPECT_EQ(Press("abc", {"清空"}, false), "");
    const std::string full(4096, 'a');
    EXPECT_EQ(Press(full, {"b", "空格"}, false), full);
    EXPECT_EQ(Press(full.substr(1), {"b", "c"}, false), full.substr(1) + "b");
}

class TextEntry : public HeadlessGuiTest {};

// A prefilled text past the field's 4096 bytes is shown and kept whole, never cut (a cut at a byte
// would split the last character); typing that would lengthen it is refused with the reason, and
// the keyboard says why its keys add nothing.
TEST_F(TextEntry, AFullTextIsKeptWholeAndTypingPastTheBoundIsRefusedWithTheReason) {
    // 4095 bytes and a three-byte character make 4098, so a cut at 4096 would leave a single byte
    // of it.
    const struct {
        const char* name;
        std::string prefilled;
        bool refused;
    } cases[] = {
        {"past the bound inside a character", std::string(4095, 'a') + "汉", true},
        {"at the bound", std::string(4096, 'a'), true},
        {"below the bound", std::string(4095, 'a'), false},
    };
    for (const auto& c : cases) {
        HmiWidget widget;
        widget.edit_text = c.prefilled;
        ImGuiID field = 0;
        PointerDriver driver("entry", [&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(600.0f, 600.0f));
            ImGui::Begin("entry", nullptr, ImGuiWindowFlags_NoDecoration);
            hmi::TextEntryField(widget);
            // Read straight after the field, as the keyboard's own items would replace the last
            // item's ID.
            field = ImGui::GetItemID();
            hmi::DrawTextKeyboard(widget.edit_text);
            ImGui::End();
        });
        driver.Step();
        // Compared inside EXPECT_TRUE, so a failure does not print thousands of characters.
        EXPECT_TRUE(widget.edit_text == c.prefilled) << c.name << ": drawing changed it";
        ASSERT_TRUE(driver.Click(field)) << c.name;
        ImGuiIO& io = ImGui::GetIO();
        // The click puts the caret where the pointer is; End moves it behind the last character,
        // so an accepted b is appended.
        io.KeyMap[ImGuiKey_End] = 35;
        io.KeysDown[35] = true;
        driver.Step();
        io.KeysDown[35] = false;
        QueueTypedCharacter('b');
        driver.Step();
        EXPECT_TRUE(widget.edit_text == (c.refused ? c.prefilled : c.prefilled + "b")) << c.name;
        const std::string text = driver.Text();
        EXPECT_EQ(text.find("此项最多 4096 字节（UTF-8），超出的输入未接受") != std::string::npos, c.refused) << c.name;
        // Expected in all three cases, as the accepted b brings the shortest text to 4096 bytes
        // too.
        EXPECT_NE(text.find("已达 4096 字节上限，按键不再添加字符"), std::string::npos) << c.name;
        // Ends the editing, so the next case's field does not start out active with this one's
        // state.
        ImGui::ClearActiveID();
    }
}

}  // namespace
