/*
 * Checks, decodes and encodes UTF-8. StrictUtf8SequenceLength holds the validity rules for
 * multi-byte sequences; DecodeStrictUtf8At takes ASCII itself and asks it about the rest, and
 * DecodeStrictUtf8 repeats that step until the text ends or a sequence fails. EncodeUtf8 is the
 * way back and checks nothing.
 */
#include "model/text/strict_utf8.h"

std::size_t StrictUtf8SequenceLength(const unsigned char* at, const unsigned char* end) {
    // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
    const unsigned char lead = at[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 80 would spell U+0000 in three bytes; the first code point that needs three is
        // U+0800, E0 A0 80.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before at[1] is read: a sequence cut off by the end of the text has no such byte.
    if (static_cast<std::size_t>(end - at) < length) return 0;
    if (at[1] < low || at[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (at[i] < 0x80 || at[i] > 0xBF) return 0;
    }
    return length;
}

// The caller must keep index below bytes.size(), as the first byte is read unchecked. On failure
// index stays at the bad sequence.
std::optional<char32_t> DecodeStrictUtf8At(std::string_view bytes, std::size_t& index) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* at = begin + index;
    if (*at < 0x80) {
        ++index;
        return *at;
    }
    const std::size_t length = StrictUtf8SequenceLength(at, begin + bytes.size());
    if (length == 0) return std::nullopt;
    // The shift leaves the lead's payload bits: length 2 gives the mask 0x1F, 3 gives 0x0F, 4
    // gives 0x07. E4 BD A0 yields 4, then 0x13D, then U+4F60.
    char32_t code = at[0] & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (at[k] & 0x3F);
    index += length;
    return code;
}

// On failure the code points decoded before the bad sequence stay appended.
bool DecodeStrictUtf8(std::string_view bytes, std::u32string* code_points) {
    std::size_t index = 0;
    while (index < bytes.size()) {
        // A check alone passes over ASCII runs, which are most of a project file's text.
        if (code_points == nullptr) {
            while (index < bytes.size() && static_cast<unsigned char>(bytes[index]) < 0x80) ++index;
            if (index == bytes.size()) break;
        }
        const std::optional<char32_t> code = DecodeStrictUtf8At(bytes, index);
        if (!code) return false;
        if (code_points != nullptr) code_points->push_back(*code);
    }
    return true;
}

void EncodeUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}
