/*
 * Checks a strftime format before use, formats the local time with it, and keeps the last text
 * until the format or the second changes.
 */
#include "display/clock_text.h"

#include <cstring>

namespace hmi {
namespace {

constexpr const char* kClockFailed = "--:--:--";
// C89 and C99 conversions without the E and O modifiers.
constexpr const char* kConversions = "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%";

}  // namespace

bool ClockFormatValid(const std::string& format) {
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // strchr also finds the string's closing zero, so a zero byte after a percent sign is
        // turned away separately.
        if (i + 1 >= format.size() || std::strchr(kConversions, format[i + 1]) == nullptr || format[i + 1] == '\0')
            return false;
        // Steps over the conversion letter, so "%%d" reads as a percent sign and a plain d.
        ++i;
    }
    return true;
}

std::string FormatClockText(const std::string& format, std::time_t now) {
    if (!ClockFormatValid(format)) return format;
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return kClockFailed;
    char buffer[128];
    const std::size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &local);
    if (length == 0) return kClockFailed;
    return std::string(buffer, length);
}

const std::string& ClockTexts::Text(const std::string& format, std::time_t now) {
    // The flag marks the first call, since now_ starts at 0, itself a valid time.
    if (!kept_ || now != now_ || format != format_) {
        text_ = FormatClockText(format, now);
        format_ = format;
        now_ = now;
        kept_ = true;
    }
    return text_;
}

}  // namespace hmi
