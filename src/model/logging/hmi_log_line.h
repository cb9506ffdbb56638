#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// Longest formatted line kept whole; longer lines are cut and marked.
inline constexpr std::size_t kLogLineLimit = 16384;
inline constexpr std::string_view kLogTruncatedMark = " [truncated]";

// "YYYY-MM-DD HH:MM:SS.mmm [LEVEL] [category] message" in local time, without a line end.
// Line breaks in category or message are written as the escapes \r and \n, so that one call
// always stays one line of the volume. A line over the limit is cut at the last whole UTF-8 character within it and
// gets " [truncated]".
std::string FormatLogLine(int level, std::string_view category, std::string_view message,
                          std::chrono::system_clock::time_point when);
