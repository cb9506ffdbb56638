#pragma once

#include <string>
#include <string_view>

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence. True
// when `bytes` is such text; its code points are then appended to `code_points` when given.
bool DecodeStrictUtf8(std::string_view bytes, std::u32string* code_points = nullptr);

// Appends the UTF-8 form of a code point up to U+10FFFF.
void EncodeUtf8(char32_t code, std::string& out);
