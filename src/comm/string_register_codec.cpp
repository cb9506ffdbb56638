/*
 * Converts text to and from a block of 16-bit registers. Both directions clear their output first,
 * check the tag's settings and fill the output only once nothing can be refused any more, so a
 * returned error message goes with an empty output. They share the byte order and terminator
 * rules, which must stay in step.
 */
#include "comm/string_register_codec.h"

#include <utility>

#include "comm/device_settings_rules.h"
#include "model/records/tag_record.h"
#include "model/text/strict_utf8.h"

namespace hmi {

bool IsValidUtf8(std::string_view bytes, int encoding) {
    // Zero bytes serve as terminator and padding, so one inside the text would be ambiguous when
    // read back.
    if (bytes.find('\0') != std::string_view::npos) return false;
    if (encoding == 1) return DecodeStrictUtf8(bytes);
    for (const char c : bytes) {
        // Without the cast, a signed char would be negative here and never reach 0x80.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::string EncodeStringRegisters(const HmiTag& tag, std::string_view text, std::vector<uint16_t>& words) {
    words.clear();
    std::string settings_error = ValidateStringTag(tag);
    if (!settings_error.empty()) return settings_error;
    // Ten registers hold 20 bytes, or 19 when one is kept for the terminator.
    const std::size_t capacity =
        2 * static_cast<std::size_t>(tag.string_registers) - (tag.string_null_terminated ? 1 : 0);
    if (text.size() > capacity) return "文本超过寄存器容量，未写入（不自动截断）";
    if (!text.empty() && !IsValidUtf8(text, tag.string_encoding)) return "文本不符合所选编码，或含有空字符";
    // The zero fill supplies the terminator and padding, and the |= below relies on it.
    words.assign(static_cast<std::size_t>(tag.string_registers), 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint16_t>(static_cast<unsigned char>(text[i]));
        // With byte order 0, "AB" becomes 0x4142; with any other it becomes 0x4241.
        const bool high = (i % 2 == 0) == (tag.string_byte_order == 0);
        words[i / 2] |= high ? static_cast<uint16_t>(byte << 8) : byte;
    }
    return {};
}

std::string DecodeStringRegisters(const HmiTag& tag, const std::vector<uint16_t>& words, std::string& text) {
    text.clear();
    std::string settings_error = ValidateStringTag(tag);
    if (!settings_error.empty()) return settings_error;
    if (words.size() != static_cast<std::size_t>(tag.string_registers)) return "字符串寄存器数量不符";
    std::string bytes;
    bytes.reserve(words.size() * 2);
    for (uint16_t word : words) {
        const char high = static_cast<char>(word >> 8);
        const char low = static_cast<char>(word & 0xFF);
        bytes.push_back(tag.string_byte_order == 0 ? high : low);
        bytes.push_back(tag.string_byte_order == 0 ? low : high);
    }
    // With a terminator, whatever follows the first zero is ignored. Without one, only trailing
    // zeros are dropped, so a zero in the middle remains and fails the check below.
    if (tag.string_null_terminated) {
        const std::size_t end = bytes.find('\0');
        if (end == std::string::npos) return "字符串缺少结束符";
        bytes.resize(end);
    } else {
        const std::size_t last = bytes.find_last_not_of('\0');
        bytes.resize(last == std::string::npos ? 0 : last + 1);
    }
    if (!IsValidUtf8(bytes, tag.string_encoding)) return "设备文本编码无效，请检查长度、编码和字节序";
    text = std::move(bytes);
    return {};
}

}  // namespace hmi
