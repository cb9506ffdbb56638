#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hmi {

// The system clock as UTC milliseconds since 1970.
std::int64_t NowUtcMs();
// Local time "YYYY-MM-DD HH:MM:SS" of `utc_ms` into `buffer`; the number of characters written,
// 0 when the time has no local form.
std::size_t FormatUtcMsAsLocal(char* buffer, std::size_t size, std::int64_t utc_ms);
// Local time "MM-DD HH:MM:SS", or "--" when the time has no local form.
std::string FormatUtcMsShort(std::int64_t utc_ms);
// A local time written exactly as "YYYY-MM-DD HH:MM:SS" (years 1970..3000) as UTC milliseconds;
// false leaves `result` alone.
bool ParseLocalTime(const char* text, std::int64_t& result);

}  // namespace hmi
