#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Local wall-clock time of a version, to the millisecond.
struct HistoryVersionTime {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// "v-YYYYMMDD-HHMMSS-mmm-N": N is the process-wide version counter in decimal.
std::string FormatHistoryVersionName(const HistoryVersionTime& time, std::uint32_t counter);

// The name for the next version: the local time now and the counter, which is then raised.
std::string NextHistoryVersionName();

// Orders versions newest first: the time stamp, then the counter as a number, so a tenth
// version within one millisecond still sorts after the ninth.
struct HistoryVersionKey {
    std::string time_stamp;
    std::uint32_t counter = 0;
    auto operator<=>(const HistoryVersionKey&) const = default;
};

// The key of a folder name that has exactly the version pattern; nothing else is a version,
// so retention never touches a folder that merely starts with "v-".
std::optional<HistoryVersionKey> ParseHistoryVersionName(std::string_view name);
