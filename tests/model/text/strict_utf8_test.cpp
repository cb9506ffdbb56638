/*
 * Checks the UTF-8 decoder against valid and malformed byte strings, then checks that the
 * encoder's output decodes to the same code points. The samples sit on the edges of each encoded
 * length and around the surrogate range.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/text/strict_utf8.h"

namespace {

TEST(StrictUtf8, DecodesTextAndRefusesEveryMalformedForm) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
        std::u32string code_points;
    };
    // Overlong forms spell a value in more bytes than it needs: C0 AF would give 0x2F, which is
    // one ASCII byte. "\xE6" and "A" stay separate literals because a hex escape would swallow the
    // A as another digit.
    const Case cases[] = {
        {"empty", "", true, U""},
        {"ASCII", "A~", true, U"A~"},
        {"two bytes", "\xC2\x80\xDF\xBF", true, U"\u0080\u07FF"},
        {"three bytes", "\xE0\xA0\x80\xEF\xBF\xBF", true, U"\u0800\uFFFF"},
        {"four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true, U"\U00010000\U0010FFFF"},
        {"Chinese", "泵", true, U"泵"},
        {"overlong two", "\xC0\xAF", false, U""},
        {"overlong two, C1 lead", "\xC1\xBF", false, U""},
        {"overlong three", "\xE0\x9F\xBF", false, U""},
        {"overlong four", "\xF0\x8F\xBF\xBF", false, U""},
        {"surrogate", "\xED\xA0\x80", false, U""},
        {"last before surrogates", "\xED\x9F\xBF", true, U"\uD7FF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, U""},
        {"lead F5", "\xF5\x80\x80\x80", false, U""},
        {"lone continuation", "\x80", false, U""},
        {"cut sequence", "A\xE6\xB3", false, U""},
        {"ASCII where a continuation belongs",
         "\xE6"
         "A\xB5",
         false, U""},
        {"byte FF", "\xFF", false, U""},
    };
    for (const Case& c : cases) {
        std::u32string decoded;
        EXPECT_EQ(DecodeStrictUtf8(c.bytes, &decoded), c.valid) << c.name;
        // What the output holds after a refusal is left open.
        if (c.valid) {
            EXPECT_EQ(decoded, c.code_points) << c.name;
        }
    }
}

TEST(StrictUtf8, EncodingReadsBackAsTheSameCodePoints) {
    const std::u32string points = U"A\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF";
    std::string text;
    // EncodeUtf8 appends, so text gathers the whole sequence.
    for (const char32_t code : points) EncodeUtf8(code, text);
    std::u32string decoded;
    ASSERT_TRUE(DecodeStrictUtf8(text, &decoded));
    EXPECT_EQ(decoded, points);
}

}  // namespace
