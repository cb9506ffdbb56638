#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/text/strict_utf8.h"
#include "window/kept_characters.h"
#include "window/line_breaking.h"
#include "window/text_buckets.h"
#include "window/text_decoding.h"

namespace {

// A text is drawn from the nearest bucket at or above its size, never scaled up.
TEST(TextBuckets, TheBucketAtOrAboveTheSize) {
    struct Case {
        float size;
        float bucket;
    };
    const Case cases[] = {{5.0f, 10.0f},
                          {10.0f, 10.0f},
                          {10.5f, 12.0f},
                          {12.0f, 12.0f},
                          {13.0f, 14.0f},
                          {18.0f, 20.0f},
                          {24.0f, 24.0f},
                          {33.0f, 48.0f},
                          {48.0f, 48.0f},
                          {48.01f, 64.0f},
                          {96.0f, 96.0f},
                          {129.0f, 200.0f},
                          {160.0f, 200.0f},
                          {200.0f, 200.0f},
                          {300.0f, 200.0f},
                          {0.0f, 10.0f},
                          {-4.0f, 10.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 10.0f},
                          {std::numeric_limits<float>::infinity(), 200.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(kTextBucketPixels[static_cast<std::size_t>(TextBucketFor(c.size))], c.bucket) << c.size;
}

// Characters beyond 16 bits become their stand-ins, the same one each time, and malformed bytes
// the replacement mark, one mark each; a private-use character that would be taken for a stand-in
// is the box. The text around them stays intact.
TEST(TextDecoding, OutOfRangeBecomesItsStandInAndMalformedTheReplacementMark) {
    const auto emoji = static_cast<ImWchar>(*kept_characters::StandIn(0x1F600));
    const auto extension_b = static_cast<ImWchar>(*kept_characters::StandIn(0x20000));
    struct Case {
        std::string text;
        std::vector<ImWchar> characters;
        bool out_of_range;
        bool invalid;
    };
    const Case cases[] = {
        {"A中", {u'A', u'中'}, false, false},
        {"泵\xF0\x9F\x98\x80启\xF0\x9F\x98\x80", {u'泵', emoji, u'启', emoji}, true, false},  // U+1F600
        {"\xF0\xA0\x80\x80", {extension_b}, true, false},                                     // U+20000
        {"\xEE\x80\x80\xEF\x80\x80", {kKeptCharacterBox, 0xF000}, false, false},              // private use
        {std::string("a\0b", 3), {u'a', kKeptCharacterBox, u'b'}, false, false},
        {"a\xC3", {u'a', kReplacementCharacter}, false, true},                      // cut short
        {"\xC0\xAF", {kReplacementCharacter, kReplacementCharacter}, false, true},  // overlong
        {"\xED\xA0\x80x", {kReplacementCharacter, u'x'}, false, true},              // a surrogate
        {"\xE4\xB8z", {kReplacementCharacter, u'z'}, false, true},                  // missing last byte
        {"\xF4\x90\x80\x80", {kReplacementCharacter}, false, true},                 // past U+10FFFF
    };
    for (const Case& c : cases) {
        const DecodedText decoded = DecodeForDrawing(c.text);
        EXPECT_EQ(decoded.characters, c.characters) << c.text;
        EXPECT_EQ(decoded.had_out_of_range, c.out_of_range) << c.text;
        EXPECT_EQ(decoded.had_invalid_bytes, c.invalid) << c.text;
    }
}

// Gives away every stand-in of the program: a character past sixteen bits without one is shown as
// the box, one given before keeps its own. Runs in a child process, as the stand-ins once given
// stay given and the tests after it in the same process would find none left.
void ShowOnceTheProgramsStandInsRunOut(const std::string& extension_b) {
    for (char32_t c = 0x30000; kept_characters::StandIn(c); ++c) {
    }
    std::_Exit(ShownForDrawing("\xF4\x8F\xBF\xBD\xF0\xA0\xAE\xB7") == "\u25A1" + extension_b ? 0 : 1);
}

// The library's own text calls get the stand-in for what they would draw as the replacement mark,
// and every other byte as it was (a broken byte still draws the mark); a NUL is the box, as in a
// field, and ends nothing early. Once the stand-ins are all given, a further character is the box.
TEST(TextDecoding, ShownForDrawingGivesStandInsOnlyForCharactersBeyondSixteenBits) {
    std::string extension_b;
    EncodeUtf8(*kept_characters::StandIn(0x20BB7), extension_b);
    std::string emoji;
    EncodeUtf8(*kept_characters::StandIn(0x1F600), emoji);
    const std::pair<std::string, std::string> cases[] = {
        {"\xF0\xA0\xAE\xB7野家", extension_b + "野家"},
        {"a\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "a" + emoji + emoji},
        {std::string("x\0\xC3y\xEF\x80\x80", 7), "x\u25A1\xC3y\xEF\x80\x80"},
        {"\xEE\x80\x80", "\u25A1"},
        {"\xF0\x9F\x98", "\xF0\x9F\x98"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(ShownForDrawing(text), shown) << text;
    EXPECT_EXIT(ShowOnceTheProgramsStandInsRunOut(extension_b), ::testing::ExitedWithCode(0), "");
}

std::vector<ImWchar> Characters(std::u16string_view text) { return std::vector<ImWchar>(text.begin(), text.end()); }

std::vector<std::u16string> Lines(std::u16string_view text, float wrap_width) {
    const std::vector<ImWchar> characters = Characters(text);
    // Latin letters half as wide as Chinese characters, as in the interface font.
    std::vector<float> advances;
    for (const ImWchar c : characters) advances.push_back(c < 0x2E80 ? 5.0f : 10.0f);
    std::vector<std::u16string> lines;
    for (const TextLine& line : BreakLines(characters, advances, wrap_width))
        lines.emplace_back(text.substr(line.begin, line.end - line.begin));
    return lines;
}

// Wherever a plain break would put a closing mark at the start of a line, or leave an opening
// one at its end, the character before moves down with it.
TEST(LineBreaking, ChineseLinesNeitherBeginWithClosingNorEndWithOpeningPunctuation) {
    // A Chinese character is 10 wide: five fit a line of 50.
    EXPECT_EQ(Lines(u"设备已启动。请确认", 50.0f), (std::vector<std::u16string>{u"设备已启", u"动。请确认"}));
    EXPECT_EQ(Lines(u"泵和阀，「自动」", 50.0f), (std::vector<std::u16string>{u"泵和阀，", u"「自动」"}));
    EXPECT_EQ(Lines(u"报警：温度（高）", 60.0f), (std::vector<std::u16string>{u"报警：温度", u"（高）"}));
    const std::u16string long_text =
        u"每次覆盖保存前，先在工程旁的目录保留工程文件和受管图片资源。历史创建失败时不会覆盖原工程；新工程第一次保存不"
        u"创建历史。";
    for (const float width : {30.0f, 40.0f, 70.0f, 90.0f, 130.0f}) {
        for (const std::u16string& line : Lines(long_text, width)) {
            ASSERT_FALSE(line.empty());
            EXPECT_FALSE(MayNotBeginLine(line.front())) << width;
            EXPECT_FALSE(MayNotEndLine(line.back())) << width;
        }
    }
}

TEST(LineBreaking, LatinBreaksAtSpacesLineFeedsAlwaysAndOverlongWordsWhereTheyRunOut) {
    EXPECT_EQ(Lines(u"pump start ok", 40.0f), (std::vector<std::u16string>{u"pump", u"start ok"}));
    EXPECT_EQ(Lines(u"motorcontroller", 30.0f), (std::vector<std::u16string>{u"motorc", u"ontrol", u"ler"}));
    EXPECT_EQ(Lines(u"a\n\nb\n", 0.0f), (std::vector<std::u16string>{u"a", u"", u"b", u""}));
    EXPECT_EQ(Lines(u"", 0.0f), (std::vector<std::u16string>{u""}));
    // Mixed: a Latin word stays whole beside Chinese text.
    EXPECT_EQ(Lines(u"启动Modbus通信", 40.0f), (std::vector<std::u16string>{u"启动", u"Modbus通", u"信"}));
}

bool IsBreakSpace(ImWchar c) { return c == u' ' || c == u'\t' || c == 0x3000; }

// The rule kept eagerly: the last break opportunity noted at every character of the line.
std::vector<TextLine> EagerLines(const std::vector<ImWchar>& text, const std::vector<float>& advances,
                                 float wrap_width) {
    std::vector<TextLine> lines;
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = begin;
        float width = 0.0f;
        std::size_t last_break = begin;
        bool wrapped = false;
        for (; end < text.size() && text[end] != u'\n'; ++end) {
            if (end > begin && MayBreakBefore(text, end)) last_break = end;
            if (wrap_width > 0.0f && end > begin && width + advances[end] > wrap_width && !IsBreakSpace(text[end])) {
                wrapped = true;
                break;
            }
            width += advances[end];
        }
        std::size_t next = end + 1;
        if (wrapped) {
            if (last_break > begin) end = last_break;
            next = end;
            while (next < text.size() && IsBreakSpace(text[next])) ++next;
        }
        std::size_t trimmed = end;
        while (trimmed > begin && IsBreakSpace(text[trimmed - 1])) --trimmed;
        float kept = 0.0f;
        for (std::size_t k = begin; k < trimmed; ++k) kept += advances[k];
        lines.push_back({begin, trimmed, kept});
        if (next > text.size()) return lines;
        begin = next;
    }
}

// Break opportunities sought only once a line wraps give the lines of the rule kept at every
// character: for texts of every kind, at no width, widths narrower than any character, every
// width a prefix of the text fills exactly, and widths wider than the whole.
TEST(LineBreaking, LinesAreThoseOfTheBreakOpportunityNotedAtEveryCharacter) {
    const std::u16string_view texts[] = {
        u"",
        u" ",
        u"   ",
        u"\u3000\u3000",
        u"\t \t",
        u"\n",
        u"\n \n",
        u"。",
        u"。，、；！",
        u"（「『【",
        u"「」「」（）",
        u" 。 （ ",
        u"设备已启动。请确认",
        u"泵和阀，「自动」",
        u"报警：温度（高）",
        u"他说：“好。”然后（停）",
        u"pump start ok",
        u"motorcontroller",
        u"启动Modbus通信",
        u"温度 (高) 压力 [低]。",
        u"a\tb c\u3000中文。English, words!  结束",
        u"（（设备））运行",
        u"  leading 中文",
        u"trailing   ",
        u"中。\n（文\n\n",
        u"ab。cd（ef）gh",
        u"100%完成，￥200元",
        u"中\u3000。\u3000（\u3000文",
        u"word。 word（ word ）",
    };
    for (std::size_t row = 0; row < std::size(texts); ++row) {
        const std::vector<ImWchar> characters = Characters(texts[row]);
        std::vector<float> advances;
        for (const ImWchar c : characters) advances.push_back(c < 0x2E80 ? 5.0f : 10.0f);
        std::vector<float> widths = {0.0f, -1.0f, 1.0f, 4.5f, 5.0f, 9.5f, 1e9f};
        float filled = 0.0f;
        for (const float advance : advances) widths.push_back(filled += advance);
        for (const float width : widths) {
            const std::vector<TextLine> sought = BreakLines(characters, advances, width);
            const std::vector<TextLine> eager = EagerLines(characters, advances, width);
            SCOPED_TRACE(testing::Message() << "text " << row << " at " << width);
            ASSERT_EQ(sought.size(), eager.size());
            for (std::size_t k = 0; k < eager.size(); ++k) {
                SCOPED_TRACE(testing::Message() << "line " << k);
                EXPECT_EQ(sought[k].begin, eager[k].begin);
                EXPECT_EQ(sought[k].end, eager[k].end);
                EXPECT_EQ(sought[k].width, eager[k].width);
            }
        }
    }
}

}  // namespace
