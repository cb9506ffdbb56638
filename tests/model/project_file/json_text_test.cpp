/*
 * Checks that the JSON text appenders produce byte for byte what nlohmann::json's own dump
 * produces. Each value is appended to a std::string and compared with the result of Dumped, so the
 * library is the reference and no expected text is spelled out. Malformed UTF-8 is the exception:
 * there the appender has to throw and leave the output as it was.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/project_file/json_text.h"

namespace {

using nlohmann::ordered_json;

std::string Dumped(const ordered_json& value) { return value.dump(-1, ' ', false); }

TEST(JsonText, NumbersAreTheLibrarysText) {
    // Covers signed zero, the smallest subnormal, the largest finite values and the range where
    // exponent notation sets in. The widened floats need all their digits: 0.1f as a double is
    // 0.10000000149011612.
    const std::vector<double> doubles = {0.1,
                                         1e21,
                                         1e22,
                                         -0.0,
                                         0.0,
                                         5e-324,
                                         1.0,
                                         -1.0,
                                         123456.789,
                                         0.30000000000000004,
                                         1e-5,
                                         1e-4,
                                         1e15,
                                         1e16,
                                         1e17,
                                         12345678901234567890.0,
                                         DBL_MAX,
                                         -DBL_MIN,
                                         1.7976931348623157e308,
                                         2.5,
                                         16384.0,
                                         static_cast<double>(0.1f),
                                         static_cast<double>(1.0f / 3.0f),
                                         -1.5e-300};
    for (const double value : doubles) {
        std::string text;
        AppendJsonNumber(text, value);
        EXPECT_EQ(text, Dumped(value)) << value;
    }
    // JSON has no NaN or infinity and the library dumps both as null, so the appender must give
    // null as well.
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        std::string text;
        AppendJsonNumber(text, value);
        EXPECT_EQ(text, Dumped(value));
    }
    // The 64-bit minimum matters because its absolute value does not fit in the type, so printing
    // a minus and then the negated value would overflow.
    const std::vector<std::int64_t> integers = {0,
                                                -1,
                                                7,
                                                2147483647,
                                                -2147483647 - 1,
                                                std::numeric_limits<std::int64_t>::max(),
                                                std::numeric_limits<std::int64_t>::min()};
    for (const std::int64_t value : integers) {
        std::string text;
        AppendJsonInteger(text, value);
        EXPECT_EQ(text, Dumped(value)) << value;
    }
}

TEST(JsonText, StringsAreTheLibrarysText) {
    std::string every_ascii;
    for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
    const std::vector<std::string> texts = {"",
                                            "plain",
                                            every_ascii,
                                            "q\"b\\s/",
                                            std::string("nul\0byte", 8),
                                            "\x7f",
                                            "\u0080 \u07ff \u0800 \uffff \U00010000 \U0010ffff",
                                            "中文 文本",
                                            "😀 emoji",
                                            "line\nbreak\ttab\r\b\f",
                                            "\x1f\x01 end"};
    for (const std::string& value : texts) {
        // Starting from text that is not empty shows that the appender adds to the end and does
        // not clear its output.
        std::string text = "prefix";
        AppendJsonString(text, value);
        EXPECT_EQ(text, "prefix" + Dumped(value)) << value;
    }
}

TEST(JsonText, InvalidUtf8IsRefusedBeforeAnythingIsWritten) {
    // Stray continuation, overlong forms, a surrogate, past U+10FFFF, cut short, bytes never used.
    for (const std::string value :
         {"\x80", "a\xbf", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xf0\x80\x80\xaf", "\xed\xa0\x80",
          "\xf4\x90\x80\x80", "a\xe4\xb8", "\xe4\xb8", "\xf0\x9f\x98", "\xff\xfe", "\xf5\x80\x80\x80", "ok\xc3"}) {
        // A half-written string would show here: for "ok\xc3" an appender that checks as it goes
        // would leave a quote and "ok" behind.
        std::string text = "kept";
        EXPECT_ANY_THROW(AppendJsonString(text, value)) << value;
        EXPECT_EQ(text, "kept");
        EXPECT_ANY_THROW(Dumped(value)) << value;
    }
}

}  // namespace
