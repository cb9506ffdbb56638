#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence. True
// when `bytes` is such text; its code points are then appended to `code_points` when given.
bool DecodeStrictUtf8(std::string_view bytes, std::u32string* code_points = nullptr);

// The code point at bytes[index], index then past it; nothing when it is not strict UTF-8.
std::optional<char32_t> DecodeStrictUtf8At(std::string_view bytes, std::size_t& index);

// Length of the multi-byte sequence whose lead byte (0x80 or above) is at `at`, or 0 when it is
// not strict UTF-8 or runs past `end`: a scanner that skips ASCII itself checks the rest with it.
std::size_t StrictUtf8SequenceLength(const unsigned char* at, const unsigned char* end);

// Appends the UTF-8 form of a code point up to U+10FFFF.
void EncodeUtf8(char32_t code, std::string& out);
