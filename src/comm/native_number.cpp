/*
 * Turns a run of digits into a bounded integer for callers such as the S7 address parser, leaving
 * `value` untouched when it refuses the text.
 */
#include "comm/native_number.h"

namespace hmi {

bool ParseDigitsOnly(std::string_view text, int radix, int64_t ceiling, int64_t& value) {
    if (text.empty()) return false;
    int64_t number = 0;
    for (char c : text) {
        int digit = 99;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        }
        if (digit >= radix) return false;
        // With ceiling 7, "100" goes 1, 10, 8: past the ceiling the number stops growing.
        number = number > ceiling ? ceiling + 1 : number * radix + digit;
    }
    value = number > ceiling ? ceiling + 1 : number;
    return true;
}

}  // namespace hmi
