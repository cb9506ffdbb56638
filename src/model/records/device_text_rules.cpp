/*
 * Checks device texts by byte length and permitted bytes; whether a text is true or matches its
 * device is not examined here.
 */
#include "model/records/device_text_rules.h"

#include <algorithm>

namespace hmi {
namespace {

bool IsControlFree(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Without the cast, UTF-8 bytes would be negative where char is signed and count as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// True for empty text, so callers settle the length themselves.
bool IsLowerHexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool IsPrintableUpTo128(std::string_view text) { return text.size() <= 128 && IsControlFree(text); }

bool IsAcceptanceRecordText(std::string_view text) {
    return text.empty() || (text.size() >= 8 && text.size() <= 512 && IsControlFree(text));
}

bool IsFingerprintHex(std::string_view text) { return text.empty() || (text.size() == 16 && IsLowerHexDigits(text)); }

bool IsProofHex(std::string_view text) {
    return text.empty() || (text.size() % 2 == 0 && text.size() >= 2 && text.size() <= 32768 && IsLowerHexDigits(text));
}

}  // namespace hmi
