/*
 * Checks the conversion between text and 16-bit registers, two bytes to a register, in both
 * directions. Tables of cases fix the exact words, texts and error messages, and a round trip then
 * joins the two functions over byte orders and terminator settings. An empty error means success;
 * after an error the output must be empty.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "comm/string_register_codec.h"
#include "model/records/tag_record.h"

namespace {

// As the cases show, byte order 0 puts the first character in the high byte and 1 in the low byte;
// encoding 0 takes ASCII and 1 takes UTF-8. Other values are passed to provoke errors.
HmiTag StringTag(int registers, bool terminated, int byte_order = 0, int encoding = 0) {
    HmiTag tag;
    tag.value_type = 6;
    tag.string_registers = registers;
    tag.string_null_terminated = terminated;
    tag.string_byte_order = byte_order;
    tag.string_encoding = encoding;
    return tag;
}

using Words = std::vector<uint16_t>;

TEST(StringRegisters, Encode) {
    struct Case {
        const char* what;
        HmiTag tag;
        std::string text;
        Words words;
        const char* error;
    };
    // Capacity is counted in bytes, terminator included: two registers hold 4, so ABC with its
    // zero fits and ABCD needs 5. 中 takes 3 bytes in UTF-8 and just fits; one more letter does
    // not.
    const std::vector<Case> cases = {
        {"AB", StringTag(2, true), "AB", {0x4142, 0x0000}, ""},
        {"ABC", StringTag(2, true), "ABC", {0x4142, 0x4300}, ""},
        {"ABCD with terminator", StringTag(2, true), "ABCD", {}, "文本超过寄存器容量，未写入（不自动截断）"},
        {"ABCD without terminator", StringTag(2, false), "ABCD", {0x4142, 0x4344}, ""},
        {"low byte first", StringTag(2, true, 1), "AB", {0x4241, 0x0000}, ""},
        {"low byte first, odd", StringTag(2, true, 1), "ABC", {0x4241, 0x0043}, ""},
        {"empty text", StringTag(3, true), "", {0, 0, 0}, ""},
        {"ASCII refuses a high byte", StringTag(4, true), "\xC3\xA9", {}, "文本不符合所选编码，或含有空字符"},
        {"zero byte inside", StringTag(4, true), std::string("A\0B", 3), {}, "文本不符合所选编码，或含有空字符"},
        {"UTF-8 中", StringTag(2, true, 0, 1), "中", {0xE4B8, 0xAD00}, ""},
        {"UTF-8 中 counts 3 bytes", StringTag(2, true, 0, 1), "中a", {}, "文本超过寄存器容量，未写入（不自动截断）"},
        {"overlong pair", StringTag(4, true, 0, 1), "\xC0\x80", {}, "文本不符合所选编码，或含有空字符"},
        {"surrogate", StringTag(4, true, 0, 1), "\xED\xA0\x80", {}, "文本不符合所选编码，或含有空字符"},
        {"above U+10FFFF", StringTag(4, true, 0, 1), "\xF4\x90\x80\x80", {}, "文本不符合所选编码，或含有空字符"},
        {"cut sequence", StringTag(4, true, 0, 1), "\xE4\xB8", {}, "文本不符合所选编码，或含有空字符"},
        {"0 registers", StringTag(0, true), "A", {}, "字符串容量须为1～123个寄存器"},
        {"124 registers", StringTag(124, true), "A", {}, "字符串容量须为1～123个寄存器"},
        {"encoding 2", StringTag(4, true, 0, 2), "A", {}, "字符串编码或字节序无效"},
    };
    for (const Case& c : cases) {
        // A leftover word shows that the output is replaced on success and emptied on failure.
        Words words = {0xDEAD};
        EXPECT_EQ(hmi::EncodeStringRegisters(c.tag, c.text, words), c.error) << c.what;
        EXPECT_EQ(words, c.words) << c.what;
    }
    Words full;
    // The largest block: 123 × 2 = 246 bytes, all usable because no terminator is kept.
    EXPECT_EQ(hmi::EncodeStringRegisters(StringTag(123, false), std::string(246, 'x'), full), "");
    EXPECT_EQ(full.size(), 123u);
}

TEST(StringRegisters, Decode) {
    struct Case {
        const char* what;
        HmiTag tag;
        Words words;
        std::string text;
        const char* error;
    };
    // With a terminator, decoding stops at the first zero byte and ignores the rest, so 0x4100,
    // 0x4200 gives A. Without one, zeros are dropped at the end only, and a zero with text after
    // it is an error.
    const std::vector<Case> cases = {
        {"no terminator found", StringTag(2, true), {0x4142, 0x4344}, "", "字符串缺少结束符"},
        {"full block", StringTag(2, false), {0x4142, 0x4344}, "ABCD", ""},
        {"zero inside, no rule",
         StringTag(2, false),
         {0x4100, 0x4200},
         "",
         "设备文本编码无效，请检查长度、编码和字节序"},
        {"zero inside, terminator", StringTag(2, true), {0x4100, 0x4200}, "A", ""},
        {"trailing zeros dropped", StringTag(3, false), {0x4142, 0x0000, 0x0000}, "AB", ""},
        {"all zero", StringTag(2, false), {0, 0}, "", ""},
        {"low byte first", StringTag(2, true, 1), {0x4241, 0x0043}, "ABC", ""},
        {"UTF-8", StringTag(2, true, 0, 1), {0xE4B8, 0xAD00}, "中", ""},
        {"UTF-8 as ASCII",
         StringTag(2, true, 0, 0),
         {0xE4B8, 0xAD00},
         "",
         "设备文本编码无效，请检查长度、编码和字节序"},
        {"wrong count", StringTag(3, true), {0x4100, 0x0000}, "", "字符串寄存器数量不符"},
        {"0 registers", StringTag(0, true), {}, "", "字符串容量须为1～123个寄存器"},
        {"byte order 2", StringTag(1, true, 2), {0}, "", "字符串编码或字节序无效"},
    };
    for (const Case& c : cases) {
        // Old text must not survive a failed decode.
        std::string text = "stale";
        EXPECT_EQ(hmi::DecodeStringRegisters(c.tag, c.words, text), c.error) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST(StringRegisters, RoundTripKeepsTheText) {
    for (int byte_order : {0, 1}) {
        for (bool terminated : {true, false}) {
            const HmiTag tag = StringTag(5, terminated, byte_order, 1);
            // 3 + 3 + 1 + 1 = 8 bytes in a block of 10, so the terminator fits, and without one
            // the two padding zeros must be dropped again.
            const std::string text = "温度ok";
            Words words;
            ASSERT_EQ(hmi::EncodeStringRegisters(tag, text, words), "");
            std::string back;
            EXPECT_EQ(hmi::DecodeStringRegisters(tag, words, back), "");
            EXPECT_EQ(back, text) << byte_order << terminated;
        }
    }
}

}  // namespace
