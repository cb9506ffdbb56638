#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

// The GUI library holds 16-bit characters only. A character beyond that range is drawn as a box, as
// the private-use stand-ins the text fields keep such characters as are; a byte sequence that is
// no UTF-8 becomes the replacement mark U+FFFD, which is thus never taken for a kept character.
inline constexpr ImWchar kReplacementCharacter = 0xFFFD;
inline constexpr ImWchar kKeptCharacterBox = 0x25A1;

struct DecodedText {
    std::vector<ImWchar> characters;
    bool had_out_of_range = false;   // a character beyond 16 bits was drawn as the box
    bool had_invalid_bytes = false;  // a malformed sequence was replaced
};

DecodedText DecodeForDrawing(std::string_view utf8);

// The text as the GUI library's own text calls should get it: each character beyond 16 bits as the
// box (the library itself would draw the replacement mark), all else byte for byte.
std::string BoxedForDrawing(std::string_view utf8);
