/*
 * Keeps the bounded session trace and turns it into two texts: a CSV report of everything, oldest
 * first, and a clipboard text, newest first and filtered by level. TraceSource shapes an entry's
 * source before the entry is appended. Both texts only read the trace, and a level other than 1 or
 * 2 counts as information throughout.
 */
#include "runtime/action_trace.h"

#include <array>
#include <string_view>
#include <utility>

#include "history/report_file.h"
#include "runtime/utf8_cut.h"

namespace hmi {
namespace {

constexpr const char* kReportType = "HMI动作追踪";
constexpr const char* kClipboardHeader = "HMI 动作追踪（本机处理记录，非PLC物理动作确认）";

}  // namespace

std::string TraceSource(const std::string& source, const std::string& user) {
    if (user.empty()) return source;
    const std::string suffix = " · 操作者 " + user;
    if (source.size() + suffix.size() <= kActionSourceBytes) return source + suffix;
    // The user suffix stays whole and the source gives way: for the user "admin" the suffix takes
    // 19 bytes, which leaves the source 237. The comparison keeps the unsigned subtraction from
    // wrapping when the suffix alone reaches the limit.
    const std::size_t room = suffix.size() < kActionSourceBytes ? kActionSourceBytes - suffix.size() : 0;
    return CutUtf8(source, room) + suffix;
}

void AppendTraceEntry(std::deque<HmiActionTraceEntry>& trace, HmiActionTraceEntry entry) {
    trace.push_back(std::move(entry));
    while (trace.size() > kActionTraceEntries) trace.pop_front();
}

const char* TraceLevelWord(int level) {
    if (level == 2) return "错误";
    if (level == 1) return "警告";
    return "信息";
}

bool TraceLevelMatches(int level, int filter) {
    // Filter numbers lie one above level numbers because 0 means all: level 2 shows under filter
    // 3.
    if (filter == 0) return true;
    if (level == 2) return filter == 3;
    if (level == 1) return filter == 2;
    return filter == 1;
}

void AppendTraceCsvRow(std::string& out, const std::string& time, const std::string& tick, const std::string& level,
                       const std::string& source, const std::string& text) {
    const std::array<std::string_view, 5> fields = {time, tick, level, source, text};
    AppendReportRow(out, fields, "动作追踪报告超过4 MiB");
}

std::string ActionTraceReport(const std::deque<HmiActionTraceEntry>& trace, const std::string& now) {
    std::string out(kReportByteOrderMark);
    out += "时间,会话计时毫秒,级别,来源,说明\r\n";
    // The report's own details are written as ordinary five-field rows, so the column count
    // matches the heading throughout.
    AppendTraceCsvRow(out, "", "", "", "报告类型", kReportType);
    AppendTraceCsvRow(out, now, "", "", "导出时间", "");
    for (const HmiActionTraceEntry& entry : trace)
        AppendTraceCsvRow(out, entry.time, std::to_string(entry.tick_ms), TraceLevelWord(entry.level), entry.source,
                          entry.text);
    if (trace.empty()) AppendTraceCsvRow(out, "", "0", "信息", "检查结果", "本次会话尚无动作记录");
    return out;
}

std::string ActionTraceClipboard(const std::deque<HmiActionTraceEntry>& trace, int filter) {
    std::string out = std::string(kClipboardHeader) + "\n";
    bool any = false;
    for (auto it = trace.rbegin(); it != trace.rend(); ++it) {
        if (!TraceLevelMatches(it->level, filter)) continue;
        out += it->time + " / " + it->source + "：" + it->text + "\n";
        any = true;
    }
    if (!any) out += "没有符合筛选条件的动作\n";
    return out;
}

}  // namespace hmi
