#pragma once

#include <cstdint>
#include <deque>
#include <string>

// One operator-visible action the runtime processed, as shown by the "动作追踪" panel.
struct HmiActionTraceEntry {
    std::uint64_t tick_ms = 0;
    std::string time;
    std::string source;
    std::string text;
    int level = 0;  // 0 information, 1 warning, 2 error
};

namespace hmi {

constexpr std::size_t kActionTraceEntries = 200;
constexpr std::size_t kActionSourceBytes = 256;

// The source as recorded: while a user is logged in " · 操作者 " + the name is appended, the
// source first cut (at a whole character) so that both fit in 256 bytes.
std::string TraceSource(const std::string& source, const std::string& user);

// Appends the entry, dropping the oldest beyond 200.
void AppendTraceEntry(std::deque<HmiActionTraceEntry>& trace, HmiActionTraceEntry entry);

// "错误", "警告" or "信息".
const char* TraceLevelWord(int level);
// Whether the entry's level matches the panel's filter (0 all, 1 information, 2 warning, 3 error).
bool TraceLevelMatches(int level, int filter);

// One CSV row of the five fields, each quoted, ended by CR LF.
void AppendTraceCsvRow(std::string& out, const std::string& time, const std::string& tick, const std::string& level,
                       const std::string& source, const std::string& text);
// The whole export of the session trace, oldest first; throws std::runtime_error with the
// operator's text when a field or the report is too big.
std::string ActionTraceReport(const std::deque<HmiActionTraceEntry>& trace, const std::string& now);
// What "复制显示" puts on the clipboard: newest first, filtered.
std::string ActionTraceClipboard(const std::deque<HmiActionTraceEntry>& trace, int filter);

}  // namespace hmi
