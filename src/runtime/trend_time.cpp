/*
 * Converts between UTC milliseconds and local date-and-time text, at whole-second resolution. The
 * formatters share LocalTime; the parser checks the shape, then the field ranges, and only then
 * calls mktime, which would otherwise turn 31 February into a day in March.
 */
#include "runtime/trend_time.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace hmi {
namespace {

// The milliseconds are dropped: 1999 becomes second 1.
bool LocalTime(std::int64_t utc_ms, std::tm& local) {
    const std::time_t seconds = static_cast<std::time_t>(utc_ms / 1000);
    return localtime_r(&seconds, &local) != nullptr;
}

// `month` must be 1..12, as it indexes the table; ParseLocalTime tests that first. February has 28
// days in 1900 and 29 in 2000.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool HasTimeShape(const char* text) {
    if (std::strlen(text) != 19) return false;
    for (int i = 0; i < 19; ++i) {
        // '0' stands for any digit at that position.
        const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
        if (expected == '0' ? (text[i] < '0' || text[i] > '9') : text[i] != expected) return false;
    }
    return true;
}

}  // namespace

std::int64_t NowUtcMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::size_t FormatUtcMsAsLocal(char* buffer, std::size_t size, std::int64_t utc_ms) {
    std::tm local{};
    if (size == 0 || !LocalTime(utc_ms, local)) return 0;
    return std::strftime(buffer, size, "%Y-%m-%d %H:%M:%S", &local);
}

std::string FormatUtcMsShort(std::int64_t utc_ms) {
    std::tm local{};
    char text[32];
    if (!LocalTime(utc_ms, local) || std::strftime(text, sizeof text, "%m-%d %H:%M:%S", &local) == 0) return "--";
    return text;
}

bool ParseLocalTime(const char* text, std::int64_t& result) {
    if (text == nullptr || !HasTimeShape(text)) return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char extra = 0;
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &extra) != 6)
        return false;
    if (year < 1970 || year > 3000 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59)
        return false;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime find out whether daylight saving applies.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // Besides mktime's failure value -1, this refuses local times before the epoch: 1970-01-01
    // 00:00:00 at UTC+8 is -28800.
    if (seconds < 0) return false;
    result = static_cast<std::int64_t>(seconds) * 1000;
    return true;
}

}  // namespace hmi
