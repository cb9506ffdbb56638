/*
 * Builds the text of one log line from a level, two texts and a time. FormatLogLine splits the
 * time into a whole second, whose local text comes from a per-thread cache, and milliseconds, then
 * appends the escaped texts and cuts an overlong result.
 */
#include "model/logging/hmi_log_line.h"

#include "model/logging/hmi_log_level.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;  // 100 ns ticks
constexpr std::int64_t kTicksPerMillisecond = 10'000;

// Local-time conversion takes a process-wide lock in the C library; lines of the same second
// reuse the text made for the first of them.
struct SecondText {
    // No real time gives this second, so the first call on a thread always fills the text.
    std::int64_t second = INT64_MIN;
    char text[20] = {};
};

const char* LocalSecondText(std::int64_t second) {
    thread_local SecondText cache;
    if (cache.second != second) {
        const std::time_t seconds = static_cast<std::time_t>(second);
        std::tm local{};
        // strftime returns 0 when the text does not fit: a five-digit year needs 21 bytes with its
        // terminator. The zero text is then cached for that second like any other.
        if (localtime_r(&seconds, &local) == nullptr ||
            std::strftime(cache.text, sizeof cache.text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
            std::snprintf(cache.text, sizeof cache.text, "%s", "0000-00-00 00:00:00");
        }
        cache.second = second;
    }
    return cache.text;
}

void AppendLogEscaped(std::string& line, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            line.append(text, start, i - start);
            line += text[i] == '\n' ? "\\n" : "\\r";
            start = i + 1;
        }
    }
    line.append(text, start, text.size() - start);
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string FormatLogLine(int level, std::string_view category, std::string_view message,
                          std::chrono::system_clock::time_point when) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;
    const std::int64_t ticks = std::chrono::duration_cast<Ticks>(when.time_since_epoch()).count();
    std::int64_t second = ticks / kTicksPerSecond;
    if (ticks % kTicksPerSecond < 0) {
        --second;  // floor, so a time before 1970 still gets milliseconds 0..999
    }
    // One tick before 1970 gives second -1 and (-1 + 10,000,000) / 10,000 = 999.
    const std::int64_t millisecond = (ticks - second * kTicksPerSecond) / kTicksPerMillisecond;

    const std::string_view level_text = LogLevelText(level);
    std::string line;
    line.reserve(19 + 4 + 3 + level_text.size() + 3 + category.size() + 2 + message.size() + kLogTruncatedMark.size());
    line += LocalSecondText(second);
    const char digits[5] = {'.', char('0' + millisecond / 100), char('0' + millisecond / 10 % 10),
                            char('0' + millisecond % 10), '\0'};
    line += digits;
    line += " [";
    line += level_text;
    line += "] [";
    AppendLogEscaped(line, category);
    line += "] ";
    AppendLogEscaped(line, message);

    if (line.size() > kLogLineLimit) {
        std::size_t cut = kLogLineLimit;
        // line[cut] is the first byte to go. If a three-byte character starts at 16383, byte 16384
        // is a continuation byte, so the cut moves back to 16383 and drops the character whole.
        // The mark comes on top of the limit.
        while (cut > 0 && IsContinuationByte(line[cut])) {
            --cut;
        }
        line.resize(cut);
        line += kLogTruncatedMark;
    }
    return line;
}
