#pragma once

#include <cstddef>
#include <string_view>

namespace hmi_svg {

// Reads the longest decimal number at the start of text (optional sign, digits with an optional
// point, optional exponent) in the C locale, whatever the process locale is. used is the number
// of bytes read, 0 when no number starts there (a lone sign or point).
double ParseLeadingNumber(std::string_view text, std::size_t& used);

}  // namespace hmi_svg
