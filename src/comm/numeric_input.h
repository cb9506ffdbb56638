#pragma once

#include <string>

namespace hmi {

// Checks a value typed on the runtime keypad and converts it to the value to write. Integer
// tags carry `decimal_digits` implied decimal places, so 12.34 with 2 decimals gives 1234; a
// Float32 tag gets the number itself. Digit counts beyond the widget's setting are refused,
// never cut. On failure `error` holds the message and `result` is untouched.
bool ValidateNumericInput(const std::string& text, int integer_digits, int decimal_digits, int value_type,
                          double& result, std::string& error);

}  // namespace hmi
