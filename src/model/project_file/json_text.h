#pragma once

#include <cmath>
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
// Measuring a record counts a few hundred numbers: the two number measures are inline.
std::size_t JsonStringBytes(std::string_view value);

inline std::size_t JsonIntegerBytes(std::int64_t value) {
    std::size_t bytes = value < 0 ? 2 : 1;
    // Negated as unsigned: the lowest value has no positive counterpart.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    while (magnitude >= 10) {
        magnitude /= 10;
        ++bytes;
    }
    return bytes;
}

inline std::size_t JsonNumberBytesBound(double value, bool upper) {
    // A whole number below 1e15 is written with all its digits and ".0"; "-0.0" keeps its sign.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return JsonIntegerBytes(static_cast<std::int64_t>(std::fabs(value))) + 2 + (std::signbit(value) ? 1 : 0);
    }
    // Seventeen digits, sign, point and a three-digit exponent ("-1.2345678901234567e-308");
    // anything else takes at least a digit, a point and a digit.
    return upper ? 24 : 3;
}
