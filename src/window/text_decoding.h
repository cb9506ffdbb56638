#pragma once

#include <string_view>
#include <vector>

#include <imgui.h>

// The GUI library holds 16-bit characters only. A character beyond that range, and a byte
// sequence that is no UTF-8, becomes the replacement mark U+FFFD.
inline constexpr ImWchar kReplacementCharacter = 0xFFFD;

struct DecodedText {
    std::vector<ImWchar> characters;
    bool had_out_of_range = false;   // a character beyond 16 bits was replaced
    bool had_invalid_bytes = false;  // a malformed sequence was replaced
};

DecodedText DecodeForDrawing(std::string_view utf8);
