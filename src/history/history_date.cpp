/*
 * Checks date texts in two stages, shape before numbers, so that the conversion sees nothing but
 * digits.
 */
#include "history/history_date.h"

namespace hmi {
namespace {

// Expects digits only: "2024" builds up as 2, 20, 202, 2024.
int Digits(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years need division by 400: 2000 is leap, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool ParseHistoryDate(std::string_view text) {
    if (text.empty()) {
        return true;
    }
    if (text.size() != 10) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool separator = i == 4 || i == 7;
        if (separator ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) {
            return false;
        }
    }
    const int year = Digits(text.substr(0, 4));
    const int month = Digits(text.substr(5, 2));
    const int day = Digits(text.substr(8, 2));
    // The month range is tested before DaysInMonth, since month 13 would index past its table.
    return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Empty text fails here on its length, though ParseHistoryDate accepts it.
bool IsHistoryTimeText(std::string_view text) { return text.size() == 19 && ParseHistoryDate(text.substr(0, 10)); }

}  // namespace hmi
