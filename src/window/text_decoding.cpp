#include "window/text_decoding.h"

#include "model/text/strict_utf8.h"
#include "window/kept_characters.h"

namespace {

// 0xC0 and 0xC1 could start nothing but overlong two-byte forms, and bytes above 0xF4 would lead
// past U+10FFFF, so they give 0 like a lone continuation byte. That is why the later overlong
// check needs no case for length 2.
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
    DecodeForDrawing(utf8, decoded);
    return decoded;
}

void DecodeForDrawing(std::string_view utf8, DecodedText& decoded) {
    decoded.characters.clear();
    decoded.had_out_of_range = false;
    decoded.had_invalid_bytes = false;
    decoded.characters.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const int length = SequenceLength(lead);
        char32_t code = length == 1 ? lead : (length == 2 ? lead & 0x1F : (length == 3 ? lead & 0x0F : lead & 0x07));
        // The bytes one replacement mark stands for: E4 B8 41 breaks at the third byte with taken
        // at 2, so one mark covers E4 B8 and 41 is read afresh as "A". Starting at 1 keeps the
        // outer loop moving past a bad lead byte.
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
        decoded.characters.push_back(static_cast<ImWchar>(DrawnCharacter(code)));
        if (code > 0xFFFF) decoded.had_out_of_range = true;
        at += static_cast<std::size_t>(length);
    }
}

char32_t DrawnCharacter(char32_t code_point) {
    if (code_point > 0xFFFF) return kept_characters::StandIn(code_point).value_or(kKeptCharacterBox);
    // One the text holds itself would be taken for another's stand-in; a NUL the library would
    // end the text at or draw as the replacement mark, which means a broken byte.
    if (code_point == 0 || kept_characters::InStandInRange(code_point)) return kKeptCharacterBox;
    return code_point;
}

std::string ShownForDrawing(std::string_view utf8) {
    std::string shown;
    // A first estimate, not a bound: a NUL grows from one byte to the three of the box.
    shown.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const std::size_t start = at;
        const std::optional<char32_t> code_point = DecodeStrictUtf8At(utf8, at);
        if (!code_point) at = start + 1;
        const char32_t drawn = code_point ? DrawnCharacter(*code_point) : 0;
        if (code_point && drawn != *code_point)
            EncodeUtf8(drawn, shown);
        else
            shown.append(utf8, start, at - start);
    }
    return shown;
}
