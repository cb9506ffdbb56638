#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

// Fills an edit buffer with as much of the text as fits (capacity - 1 bytes), never cutting a
// UTF-8 sequence: a longer text is shown shortened and stored shortened only once edited.
template <std::size_t N>
void FillEditBuffer(std::array<char, N>& buffer, const std::string& text) {
    std::size_t length = std::min(text.size(), N - 1);
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    std::memcpy(buffer.data(), text.data(), length);
    buffer[length] = '\0';
}
