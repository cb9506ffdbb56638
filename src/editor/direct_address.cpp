/*
 * Splits a typed direct address into its area and number, writing the two outputs only on success,
 * so a rejected text leaves the caller's values alone.
 */
#include "editor/direct_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

bool ParseDirectAddress(std::string_view text, std::string& area, int& number) {
    std::string compact;
    for (const char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::size_t area_length = 0;
    // "4x 10" becomes "4X10" and gives area "4X" and number 10. A bare "4X" is too short, falls to
    // the letter run and fails there.
    if (compact.size() > 2 && compact[1] == 'X' &&
        std::string_view("0134").find(compact[0]) != std::string_view::npos) {
        area_length = 2;
    } else {
        while (area_length < compact.size() && compact[area_length] >= 'A' && compact[area_length] <= 'Z')
            ++area_length;
        if (area_length == 0 || area_length == compact.size()) return false;
    }
    const std::string_view digits = std::string_view(compact).substr(area_length);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for int, such as in D2147483648, is refused here.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return false;
    area = compact.substr(0, area_length);
    number = value;
    return true;
}
