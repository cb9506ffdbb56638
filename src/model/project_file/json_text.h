#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Values appended to the text of a project file in the JSON library's compact form, byte for byte:
// stored files were written by that library, and a record that did not change must keep its line.

void AppendJsonInteger(std::string& text, std::int64_t value);
// Shortest text that reads back as the same double, in the library's notation ("1.0", "1e+21").
// A non-finite value gives "null", as in the library, which no reader of project files accepts.
void AppendJsonNumber(std::string& text, double value);
// Why a text cannot be saved when it is not valid UTF-8.
inline constexpr const char* kNotUtf8SaveMessage = "文本不是有效的 UTF-8，无法保存";

// A quoted string: quote, backslash and control characters escaped, everything else verbatim.
// Throws std::runtime_error when the text is not valid UTF-8, before anything is appended.
void AppendJsonString(std::string& text, std::string_view value);

// Lengths of those texts, counted without writing them. A double that is not a whole number below
// 1e15 in size counts as the longest text the library gives any double (`upper`) or the shortest.
std::size_t JsonIntegerBytes(std::int64_t value);
std::size_t JsonNumberBytesBound(double value, bool upper);
std::size_t JsonStringBytes(std::string_view value);
