#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hmi_svg {

// Reads the longest decimal number at the start of text (optional sign, digits with an optional
// point, optional exponent) in the C locale, whatever the process locale is. used is the number
// of bytes read, 0 when no number starts there (a lone sign or point).
double ParseLeadingNumber(std::string_view text, std::size_t& used);

// XML white space (and form feed, which CSS adds).
bool IsSvgSpace(char c);
std::string_view TrimSvgSpace(std::string_view text);
std::string AsciiLower(std::string_view text);

// Numbers separated by white space or commas, as in points and viewBox. complete is false when
// something else stops the list; the numbers before it are returned.
std::vector<double> ParseNumberList(std::string_view text, bool& complete);

}  // namespace hmi_svg
