#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/text/strict_utf8.h"
#include "window/kept_characters.h"
#include "window/text_stand_ins.h"

namespace {

// Every text a field may hold comes back byte for byte, and the buffer holds only what a 16-bit
// GUI buffer can: no NUL, nothing past U+FFFF, no byte that is not UTF-8.
TEST(TextStandIns, EveryTextComesBackByteForByteThroughABufferTheGuiCanHold) {
    const struct {
        const char* name;
        std::string text;
        bool stand_ins;
    } cases[] = {
        {"ASCII", "Pump 1", false},
        {"BMP Chinese", "温度计", false},
        {"Extension B", "\xF0\xA0\xAE\xB7野家", true},
        {"emoji twice", "泵\xF0\x9F\x98\x80\xF0\x9F\x98\x80", true},
        {"combining mark", "e\xCC\x81", false},
        {"NUL inside", std::string("Pu\0mp", 5), true},
        {"private use of its own", "\xEE\x80\x80\xEF\xA3\xBF", true},
        {"stray bytes", "a\xFF\xC0\x80z", true},
        {"cut character at the end", "a\xF0\xA0\xAE", true},
    };
    for (const auto& c : cases) {
        TextStandIns stand_ins;
        std::string buffer;
        ASSERT_TRUE(stand_ins.Encode(c.text, buffer)) << c.name;
        std::u32string code_points;
        ASSERT_TRUE(DecodeStrictUtf8(buffer, &code_points)) << c.name;
        for (const char32_t code_point : code_points) {
            EXPECT_NE(code_point, 0u) << c.name;
            EXPECT_LE(code_point, 0xFFFFu) << c.name;
        }
        std::string back;
        stand_ins.Decode(buffer, back);
        EXPECT_TRUE(back == c.text) << c.name;
        EXPECT_EQ(stand_ins.DecodedSize(buffer), c.text.size()) << c.name;
        EXPECT_EQ(buffer != c.text, c.stand_ins) << c.name;
    }
}

// Gives away every stand-in of the program, then checks that a field keeps further characters
// with stand-ins of its own and refuses a text needing more of those than there are. Runs in a
// child process: the program's stand-ins, once given, stay given, and the tests after it in the
// same process would find none left.
void RunOutOfTheProgramsStandIns() {
    const auto check = [](bool condition, int code) {
        if (!condition) std::_Exit(code);
    };
    for (char32_t c = 0x20000;
         kept_characters::Count() <= kept_characters::kLastStandIn - kept_characters::kFirstStandIn; ++c)
        check(kept_characters::StandIn(c).has_value(), 1);
    check(!kept_characters::StandIn(0x2FFFF), 2);
    for (const std::size_t distinct : {TextStandIns::kOwnStandIns, TextStandIns::kOwnStandIns + 1}) {
        std::string text;
        for (char32_t c = 0x30000; c < 0x30000 + distinct; ++c) EncodeUtf8(c, text);
        TextStandIns stand_ins;
        std::string buffer;
        const bool kept = distinct <= TextStandIns::kOwnStandIns;
        check(stand_ins.Encode(text, buffer) == kept, kept ? 3 : 4);
        if (!kept) continue;
        std::string back;
        stand_ins.Decode(buffer, back);
        check(back == text, 5);
    }
    std::_Exit(0);
}

// A character past U+FFFF has one stand-in for the whole program, so every field and every list
// draws it alike. Once the program's are all given, a field keeps further ones with stand-ins of
// its own; a text needing more of those than there are is refused, never given one twice.
TEST(TextStandIns, CharactersPastTheBmpShareTheProgramsStandInsUntilTheyRunOut) {
    std::string first;
    std::string second;
    TextStandIns one;
    TextStandIns other;
    ASSERT_TRUE(one.Encode("\xF0\x9F\x98\x80", first));
    ASSERT_TRUE(other.Encode("a\xF0\x9F\x98\x80", second));
    EXPECT_EQ("a" + first, second);
    std::u32string stand_in;
    ASSERT_TRUE(DecodeStrictUtf8(first, &stand_in));
    ASSERT_EQ(stand_in.size(), 1u);
    EXPECT_EQ(kept_characters::Original(stand_in[0]), U'\U0001F600');
    EXPECT_EXIT(RunOutOfTheProgramsStandIns(), ::testing::ExitedWithCode(0), "");
}

// What a field is said to hold as boxes is what its text holds now, each once, not every character
// it was given a stand-in for.
TEST(TextStandIns, TheDescriptionNamesTheStandInsTheBufferHoldsNow) {
    TextStandIns stand_ins;
    std::string buffer;
    ASSERT_TRUE(stand_ins.Encode(std::string("\xF0\xA0\xAE\xB7\xF0\x9F\x98\x80"
                                             "a\xFF\xF0\xA0\xAE\xB7"),
                                 buffer));
    const auto all_boxed = [](char32_t, std::uint32_t) { return true; };
    EXPECT_EQ(stand_ins.Described(buffer, 8, all_boxed), "U+20BB7 U+1F600 0xFF");
    EXPECT_EQ(stand_ins.Described(buffer, 2, all_boxed), "U+20BB7 U+1F600 …");
    std::string emoji_deleted;
    ASSERT_TRUE(stand_ins.Encode("a\xF0\xA0\xAE\xB7", emoji_deleted));
    EXPECT_EQ(stand_ins.Described(emoji_deleted, 8, all_boxed), "U+20BB7");
    EXPECT_EQ(stand_ins.Described("plain", 8, all_boxed), "");
    // A character drawn as itself is no box.
    const auto kept_drawn = [](char32_t stand_in, std::uint32_t) { return !kept_characters::InStandInRange(stand_in); };
    EXPECT_EQ(stand_ins.Described(buffer, 8, kept_drawn), "0xFF");
}

}  // namespace
