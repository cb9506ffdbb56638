#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

// The GUI library holds 16-bit characters only. A character beyond that range is drawn through its
// stand-in (kept_characters.h): its own glyph where a font has it, else the box, as is a
// private-use character of the stand-ins' range the text holds itself. A byte sequence that is no
// UTF-8 becomes the replacement mark U+FFFD, which is thus never taken for a kept character.
inline constexpr ImWchar kReplacementCharacter = 0xFFFD;
inline constexpr ImWchar kKeptCharacterBox = 0x25A1;

struct DecodedText {
    std::vector<ImWchar> characters;
    bool had_out_of_range = false;   // a character beyond 16 bits was drawn through its stand-in
    bool had_invalid_bytes = false;  // a malformed sequence was replaced
};

DecodedText DecodeForDrawing(std::string_view utf8);
// The same into `decoded`, whose storage is kept: for callers that decode text after text.
void DecodeForDrawing(std::string_view utf8, DecodedText& decoded);

// The text as the GUI library's own text calls should get it: each character beyond 16 bits as its
// stand-in or the box (the library itself would draw the replacement mark), a NUL and a private-use
// character of the stand-ins' range as the box, all else byte for byte.
std::string ShownForDrawing(std::string_view utf8);

// The character a code point decoded from user text is drawn as.
char32_t DrawnCharacter(char32_t code_point);
