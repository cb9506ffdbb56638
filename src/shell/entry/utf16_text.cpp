/*
 * Converts text between UTF-8 and UTF-16 one code point at a time and gives up at the first
 * malformed one instead of replacing it.
 */
#include "shell/entry/utf16_text.h"

#include "model/text/strict_utf8.h"

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        const auto code = DecodeStrictUtf8At(text, index);
        if (!code) return std::nullopt;
        if (*code < 0x10000) {
            out += static_cast<char16_t>(*code);
        } else {
            // U+1F600 gives offset 0xF600; its upper ten bits, 0x3D, make 0xD83D and its lower
            // ten, 0x200, make 0xDE00.
            const char32_t offset = *code - 0x10000;
            out += static_cast<char16_t>(0xD800 + (offset >> 10));
            out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
    }
    return out;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        char32_t code = text[index];
        // A valid pair is consumed whole below, so a low surrogate met here has no high one before
        // it.
        if (code >= 0xDC00 && code <= 0xDFFF) return std::nullopt;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (index + 1 >= text.size()) return std::nullopt;
            const char32_t low = text[index + 1];
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            ++index;
        }
        EncodeUtf8(code, out);
    }
    return out;
}
