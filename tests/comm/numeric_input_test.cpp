/*
 * Checks how a text from the on-screen keypad becomes the raw number to write, or a message that
 * says why not. The text passes through several hurdles: its length, its characters, the digit
 * counts set on the control and the range of the variable's type.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/numeric_input.h"

namespace {

constexpr const char* kDigits = "整数位或小数位超出控件设置，不会自动截断";
constexpr const char* kCharacters = "只允许十进制数字、小数点和首位正负号";

TEST(NumericInput, KeypadTexts) {
    struct Case {
        std::string text;
        int integer_digits;
        int decimals;
        int type;
        double result;
        const char* error;
    };
    // For integer types the decimals only place the point: with two of them "12.34" gives 1234,
    // and "327.68" gives 32768, one above Int16. A float keeps 1.5 as it is. Leading zeros count
    // as digits, so "0012" fits four and "00012" does not.
    const std::vector<Case> cases = {
        {"12.34", 5, 2, 1, 1234, ""},
        {"12.345", 5, 2, 1, 0, kDigits},
        {"327.68", 5, 2, 1, 0, "超出写入变量的数据类型范围（Int16，可输入 -327.68～327.67），未发送"},
        {"-327.68", 5, 2, 1, -32768, ""},
        {"1.5", 5, 3, 5, 1.5, ""},
        {"0.000", 5, 3, 5, 0, ""},
        {"+5", 5, 0, 1, 5, ""},
        {"-5", 5, 0, 2, 0, "超出写入变量的数据类型范围（UInt16，可输入 0～65535），未发送"},
        {"--5", 5, 0, 1, 0, kCharacters},
        {"5-", 5, 0, 1, 0, kCharacters},
        {"1e3", 5, 0, 1, 0, kCharacters},
        {"1.2.3", 5, 2, 5, 0, kCharacters},
        {" 5", 5, 0, 1, 0, kCharacters},
        {"", 5, 0, 1, 0, "请输入数值"},
        {std::string(33, '1'), 12, 9, 5, 0, "请输入数值"},
        {"-", 5, 0, 1, 0, kDigits},
        {".", 5, 2, 1, 0, kDigits},
        {"123456", 5, 0, 4, 0, kDigits},
        {"0012", 4, 0, 1, 12, ""},
        {"00012", 4, 0, 1, 0, kDigits},
        {"5.", 5, 0, 1, 5, ""},
        {".5", 5, 1, 1, 5, ""},
        {"1", 0, 0, 0, 1, ""},
        {"2", 1, 0, 0, 0, "超出写入变量的数据类型范围（BOOL，可输入 0～1），未发送"},
        {"1.00", 5, 2, 0, 0, "超出写入变量的数据类型范围（BOOL，可输入 0.00～0.01），未发送"},
        {"0.01", 1, 2, 0, 1, ""},
        {"4294967295", 12, -3, 4, 4294967295.0, ""},
        {"1.0000000001", 1, 20, 5, 0, kDigits},
        {"999999999999", 99, 0, 5, 999999999999.0, ""},
        {"5", 5, 0, 6, 0, "字符串变量不支持数字键盘"},
        {"5", 5, 0, 7, 0, "不支持的数据类型"},
        {"5", 5, 0, -1, 0, "不支持的数据类型"},
    };
    for (const Case& c : cases) {
        // The start values show that a refusal leaves the result alone, while the error text is
        // overwritten each time, with an empty one on success.
        double result = -99;
        std::string error = "stale";
        const bool ok = hmi::ValidateNumericInput(c.text, c.integer_digits, c.decimals, c.type, result, error);
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.text;
        EXPECT_EQ(result, ok ? c.result : -99) << c.text;
    }
}

}  // namespace
