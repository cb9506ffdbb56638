#pragma once

#include <ctime>
#include <string>

namespace hmi {

// The system-time widget's text: the local time in the user's strftime format. Only the
// conversions that glibc and Windows both print the same way are taken; a format with any other
// conversion (or a lone "%" at its end) is shown as its literal text, and a time that cannot be
// converted or a text beyond 127 bytes shows "--:--:--".
std::string FormatClockText(const std::string& format, std::time_t now);
bool ClockFormatValid(const std::string& format);

// The last clock text formatted, kept for its format and second: a page of many clocks formats
// each second once, not once per clock and frame.
class ClockTexts {
public:
    const std::string& Text(const std::string& format, std::time_t now);

private:
    std::string format_;
    std::time_t now_ = 0;
    bool kept_ = false;
    std::string text_;
};

}  // namespace hmi
