#include "window/text_decoding.h"

#include "model/text/strict_utf8.h"

namespace {

int SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

DecodedText DecodeForDrawing(std::string_view utf8) {
    DecodedText decoded;
    decoded.characters.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const int length = SequenceLength(lead);
        char32_t code = length == 1 ? lead : (length == 2 ? lead & 0x1F : (length == 3 ? lead & 0x0F : lead & 0x07));
        int taken = 1;
        bool valid = length > 0 && at + static_cast<std::size_t>(length) <= utf8.size();
        for (int i = 1; valid && i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + static_cast<std::size_t>(i)]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
            taken = i + 1;
        }
        // Overlong forms, surrogates and code points past U+10FFFF are malformed.
        if (valid && ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
                      (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (!valid) {
            decoded.characters.push_back(kReplacementCharacter);
            decoded.had_invalid_bytes = true;
            at += static_cast<std::size_t>(taken);
            continue;
        }
        if (code > 0xFFFF) {
            decoded.characters.push_back(kKeptCharacterBox);
            decoded.had_out_of_range = true;
        } else {
            decoded.characters.push_back(static_cast<ImWchar>(code));
        }
        at += static_cast<std::size_t>(length);
    }
    return decoded;
}

std::string BoxedForDrawing(std::string_view utf8) {
    std::string boxed;
    boxed.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const std::size_t start = at;
        const std::optional<char32_t> code_point = DecodeStrictUtf8At(utf8, at);
        if (!code_point) at = start + 1;
        if (code_point && *code_point > 0xFFFF)
            EncodeUtf8(kKeptCharacterBox, boxed);
        else
            boxed.append(utf8, start, at - start);
    }
    return boxed;
}
