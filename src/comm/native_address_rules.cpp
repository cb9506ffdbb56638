/*
 * Checks whether a tag's address fits its device before it is used. The public function sends S7
 * tags to their own parser, and for the other protocols refuses symbolic and string tags,
 * upper-cases the address and works out how many words the value takes. The MC and FINS checks
 * then test area, bit or word type, number range and write permission, returning the first refusal
 * or an empty string.
 */
#include "comm/native_address_rules.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "comm/native_number.h"
#include "comm/s7_address.h"
#include "model/records/device_records.h"
#include "model/records/enumerations.h"
#include "model/records/tag_record.h"

namespace hmi {
namespace {

std::string ValidateMcAddress(std::string_view text, const HmiTag& tag, int width, bool for_write) {
    if (text.size() < 2) return "MC地址为空";
    const char area = text.front();
    if (std::string_view("DWMXYBL").find(area) == std::string_view::npos) return "MC本版支持D/W/M/X/Y/B/L区域";
    const bool word_area = area == 'D' || area == 'W';
    // Refuses a BOOL in D or W and a number in the bit areas, since both sides are then equal.
    if ((tag.value_type == kHmiValueBool) == word_area) return "MC位/字类型不符";
    // These areas number in hexadecimal: W1F is word 31, while D100 is decimal 100.
    const bool hexadecimal = area == 'X' || area == 'Y' || area == 'B' || area == 'W';
    // A two-word value also occupies the next address, so it must start one below the top.
    const int64_t last = width == 2 ? 0xFFFFFE : 0xFFFFFF;
    int64_t number = 0;
    if (!ParseDigitsOnly(text.substr(1), hexadecimal ? 16 : 10, last, number) || number > last) {
        return "MC地址无效或跨越边界";
    }
    if (for_write && area == 'X') return "MC输入X区域只读";
    return {};
}

std::string ValidateFinsAddress(std::string_view text, const HmiTag& tag, int width, bool for_write) {
    std::size_t prefix = 1;
    int64_t words = 0;
    if (text.size() >= 3 && text.substr(0, 3) == "CIO") {
        prefix = 3;
        // Size of the area in words; 0 further down means no known area matched.
        words = 6144;
    } else if (!text.empty()) {
        switch (text.front()) {
        case 'D': words = 32768; break;
        case 'W':
        case 'H': words = 512; break;
        case 'A': words = 960; break;
        default: break;
        }
    }
    if (words == 0) return "FINS支持D/CIO/W/H/A区域";
    const std::size_t point = text.find('.');
    const bool bit_tag = tag.value_type == kHmiValueBool;
    // BOOL needs a point, as in D100.5, and other types must not have one, as in D100.
    if ((point != std::string_view::npos) != bit_tag) return "FINS位须带0～15位号，字不能带位号";
    if (bit_tag) {
        int64_t bit = 0;
        if (!ParseDigitsOnly(text.substr(point + 1), 10, 15, bit) || bit > 15) return "FINS位号无效";
    }
    // Two-word values in D may start at 32766 at most, single words at 32767.
    const int64_t last = words - width;
    const std::string_view word_text =
        point == std::string_view::npos ? text.substr(prefix) : text.substr(prefix, point - prefix);
    int64_t word = 0;
    if (!ParseDigitsOnly(word_text, 10, last, word) || word > last) {
        return "FINS地址超出CS/CJ区域范围";
    }
    if (for_write && text.front() == 'A') return "FINS辅助A区域只读保护";
    return {};
}

}  // namespace

std::string ValidateNativeAddress(const HmiDevice& device, const HmiTag& tag, bool for_write) {
    // S7 is handled first because its parser takes the tag as written and applies its own type
    // rules.
    if (device.transport == kHmiTransportS7Tcp) return ParseS7Address(tag, for_write).error;
    if (tag.symbolic || tag.value_type == kHmiValueString) return "当前原生协议不支持符号/字符串";
    std::string text = tag.address;
    // Lets d100 pass as D100. The cast matters because toupper is undefined for negative char
    // values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    const bool two_words =
        tag.value_type == kHmiValueInt32 || tag.value_type == kHmiValueUInt32 || tag.value_type == kHmiValueFloat32;
    const int width = two_words ? 2 : 1;
    if (device.transport == kHmiTransportMc3eTcp) return ValidateMcAddress(text, tag, width, for_write);
    if (device.transport == kHmiTransportFinsTcp) return ValidateFinsAddress(text, tag, width, for_write);
    return "未知原生协议";
}

}  // namespace hmi
