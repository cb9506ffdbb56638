/*
 * Validates keypad text and turns it into the number to write. The text passes a character check,
 * a digit count, the parse, the scaling by implied decimals and lastly the range check of the
 * tag's type. The order matters, because the range applies to the stored number and not to the
 * typed one. `result` is assigned only after the last check.
 */
#include "comm/numeric_input.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/records/enumerations.h"
#include "model/records/value_type_names.h"

namespace hmi {
namespace {

// Indexed by the number of decimals, so its ten entries must cover the clamp to 0 to 9 in
// ValidateNumericInput.
constexpr std::array<double, 10> kPowersOfTen = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Fail(std::string& error, const char* message) {
    error = message;
    return false;
}

struct TypeRange {
    double lowest;
    double highest;
};

TypeRange RangeOf(int value_type) {
    switch (value_type) {
    case kHmiValueBool: return {0.0, 1.0};
    case kHmiValueInt16: return {-32768.0, 32767.0};
    case kHmiValueUInt16: return {0.0, 65535.0};
    case kHmiValueInt32: return {-2147483648.0, 2147483647.0};
    case kHmiValueUInt32: return {0.0, 4294967295.0};
    // The largest finite single-precision number, so a later cast to float cannot overflow.
    default: return {-3.4028234663852886e38, 3.4028234663852886e38};
    }
}

bool InTypeRange(int value_type, double value) {
    const TypeRange range = RangeOf(value_type);
    return std::isfinite(value) && value >= range.lowest && value <= range.highest;
}

// A stored integer as the operator types it, with the entry's decimals.
std::string Typed(double stored, int decimals) {
    char text[48] = {};
    std::snprintf(text, sizeof text, "%.*f", decimals, stored / kPowersOfTen[static_cast<std::size_t>(decimals)]);
    return text;
}

// The refusal names what may be typed: the type's range, scaled by the entry's decimals for an
// integer type.
std::string OutOfRangeMessage(int value_type, int decimals) {
    const TypeRange range = RangeOf(value_type);
    std::string span;
    if (value_type == kHmiValueFloat32) {
        span = "-3.4028235e38～3.4028235e38";
    } else {
        span = Typed(range.lowest, decimals) + "～" + Typed(range.highest, decimals);
    }
    return std::string("超出写入变量的数据类型范围（") + ValueTypeName(value_type) + "，可输入 " + span + "），未发送";
}

}  // namespace

bool ValidateNumericInput(const std::string& text, int integer_digits, int decimal_digits, int value_type,
                          double& result, std::string& error) {
    error.clear();
    // A widget setting outside the supported span is pulled into it, not reported as an error.
    const std::size_t most_integer = static_cast<std::size_t>(std::clamp(integer_digits, 1, 12));
    const int decimals = std::clamp(decimal_digits, 0, 9);
    if (text.empty() || text.size() > 32) return Fail(error, "请输入数值");

    const std::size_t body = text.front() == '-' || text.front() == '+' ? 1 : 0;
    const std::size_t point = text.find('.', body);
    const bool only_digits_and_point = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(body), text.end(),
                                                   [](char c) { return IsDigit(c) || c == '.'; });
    if (!only_digits_and_point || (point != std::string::npos && text.find('.', point + 1) != std::string::npos)) {
        return Fail(error, "只允许十进制数字、小数点和首位正负号");
    }
    // For "-12.34" `body` is 1 and `point` is 3, giving two integer and two decimal digits. A lone
    // sign or point counts zero digits and is refused below.
    const std::size_t integer_count = (point == std::string::npos ? text.size() : point) - body;
    const std::size_t decimal_count = point == std::string::npos ? 0 : text.size() - point - 1;
    if (integer_count + decimal_count == 0 || integer_count > most_integer ||
        decimal_count > static_cast<std::size_t>(decimals)) {
        return Fail(error, "整数位或小数位超出控件设置，不会自动截断");
    }

    // std::from_chars takes a leading minus but no plus, so the plus is skipped.
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    double number = 0.0;
    const auto [end, code] = std::from_chars(first, last, number, std::chars_format::fixed);
    if (code != std::errc() || end != last || !std::isfinite(number)) return Fail(error, "无效或超范围数值");

    if (value_type == kHmiValueString) return Fail(error, "字符串变量不支持数字键盘");
    double value = number;
    if (value_type >= kHmiValueBool && value_type <= kHmiValueUInt32) {
        // The product can miss the whole number by a binary fraction, which the rounding removes.
        // No typed digit is lost, since surplus decimals were refused above.
        value = std::round(number * kPowersOfTen[static_cast<std::size_t>(decimals)]);
    } else if (value_type != kHmiValueFloat32) {
        return Fail(error, "不支持的数据类型");
    }
    // With 2 decimals an Int16 tag takes 327.67, stored as 32767, but 327.68 becomes 32768 and is
    // refused with the range -327.68 to 327.67.
    if (!InTypeRange(value_type, value)) {
        error = OutOfRangeMessage(value_type, decimals);
        return false;
    }
    result = value;
    return true;
}

}  // namespace hmi
