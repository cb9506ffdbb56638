/*
 * Makes and parses the names of history version folders. A name joins the local time with a
 * counter that lives as long as the process, so two names made by one process within the same
 * millisecond still differ. Parsing accepts the formatted shape and yields a key that sorts by
 * time first and by counter second.
 */
#include "model/storage/history_version_name.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// Atomic, so that threads asking for names at the same time get different numbers.
std::atomic<std::uint32_t> version_counter{0};

HistoryVersionTime LocalTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto since_epoch = now.time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    HistoryVersionTime time;
    time.year = static_cast<unsigned>(local.tm_year + 1900);
    time.month = static_cast<unsigned>(local.tm_mon + 1);
    time.day = static_cast<unsigned>(local.tm_mday);
    time.hour = static_cast<unsigned>(local.tm_hour);
    time.minute = static_cast<unsigned>(local.tm_min);
    time.second = static_cast<unsigned>(local.tm_sec);
    // The remainder keeps the sign of a time before 1970: -250 becomes 750, since the unsigned
    // field cannot hold a negative value.
    time.millisecond = static_cast<unsigned>(milliseconds < 0 ? milliseconds + 1000 : milliseconds);
    return time;
}

bool AllDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    // Empty text is not a number, which is what rejects a name ending right after its last dash.
    return !text.empty();
}

}  // namespace

std::string FormatHistoryVersionName(const HistoryVersionTime& time, std::uint32_t counter) {
    // Zero padding gives each field a fixed width, so comparing stamps as text puts them in time
    // order: "20240305-140709-042" comes before "20240305-140709-100".
    char name[64];
    std::snprintf(name, sizeof name, "v-%04u%02u%02u-%02u%02u%02u-%03u-%lu", time.year, time.month, time.day, time.hour,
                  time.minute, time.second, time.millisecond, static_cast<unsigned long>(counter));
    return name;
}

std::string NextHistoryVersionName() {
    const HistoryVersionTime time = LocalTimeNow();
    // fetch_add returns the value before the increment, so the first name in a process ends in
    // "-0".
    return FormatHistoryVersionName(time, version_counter.fetch_add(1));
}

std::optional<HistoryVersionKey> ParseHistoryVersionName(std::string_view name) {
    // "v-" + "YYYYMMDD-HHMMSS-mmm" (19 characters) + "-" + counter.
    constexpr std::size_t kStampLength = 19;
    // The shortest name has 2 + 19 + 2 = 23 characters, the last two being the dash and one digit.
    // Checking this first keeps the fixed positions below in bounds.
    if (name.size() < 2 + kStampLength + 2 || name.substr(0, 2) != "v-") return std::nullopt;
    const std::string_view stamp = name.substr(2, kStampLength);
    if (!AllDigits(stamp.substr(0, 8)) || stamp[8] != '-' || !AllDigits(stamp.substr(9, 6)) || stamp[15] != '-' ||
        !AllDigits(stamp.substr(16, 3)) || name[2 + kStampLength] != '-') {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(2 + kStampLength + 1);
    // Leading zeros are refused so that each counter has one spelling: "7" passes, "07" does not.
    // Ten digits suffice for any 32-bit value and cannot overflow the 64-bit sum.
    if (!AllDigits(digits) || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t counter = 0;
    for (char c : digits) counter = counter * 10 + static_cast<std::uint64_t>(c - '0');
    // Ten digits can still be too many: 4294967296 is refused here instead of wrapping to 0 in the
    // cast.
    if (counter > UINT32_MAX) return std::nullopt;
    return HistoryVersionKey{std::string(stamp), static_cast<std::uint32_t>(counter)};
}
