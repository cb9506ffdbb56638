#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/storage/svg_numbers.h"

namespace {

// What the C library reads from the same bytes in the C locale: the number the sanitiser and the
// renderer have always been given.
double CLibraryReads(const std::string& number) {
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return strtod_l(number.c_str(), nullptr, c_locale);
}

// Every number's value is the C library's to the bit, and its length is the number's own, over
// signs, points, exponents, rounding cases, the ends of a double's range and long digit strings.
TEST(SvgNumbers, ALeadingNumberReadsAsTheCLibraryReadsIt) {
    struct Case {
        std::string text;
        std::size_t used;
    };
    const std::vector<Case> cases = {
        {"0", 1},
        {"-0", 2},
        {"+1", 2},
        {"1.", 2},
        {".5", 2},
        {"-.5e-3", 6},
        {"+2.5E+2", 7},
        {"0.1", 3},
        {"9007199254740993", 16},
        {"2.2250738585072011e-308", 23},
        {"4.9e-324", 8},
        {"2e-324", 6},
        {"1e-400", 6},
        {"-1e-400", 7},
        {"1.7976931348623157e308", 22},
        {"1.8e308", 7},
        {"-1e999", 6},
        {std::string(70, '7') + ".25", 73},
        {"0." + std::string(80, '0') + "1e80", 86},
        {"12abc", 2},
        {"3e", 1},
        {"3e+", 1},
        {"7.e2x", 4},
        {"1,2", 1},
    };
    for (const Case& c : cases) {
        std::size_t used = 0;
        const double value = hmi_svg::ParseLeadingNumber(c.text, used);
        ASSERT_EQ(used, c.used) << c.text;
        const double expected = CLibraryReads(c.text.substr(0, used));
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
            << c.text << ": " << value << " where the C library reads " << expected;
    }
}

TEST(SvgNumbers, NoNumberReadsNothing) {
    for (const char* text : {"", "+", "-", ".", "-.", "e5", "+.e1", "abc", " 1"}) {
        std::size_t used = 9;
        EXPECT_EQ(hmi_svg::ParseLeadingNumber(text, used), 0.0) << text;
        EXPECT_EQ(used, 0u) << text;
    }
}

}  // namespace
