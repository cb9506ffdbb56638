#include <utility>

#include "app/runtime_hmi.h"
#include "checks/report_file.h"
#include "platform/monotonic_clock.h"

void RuntimeHmi::RecordAction(std::string source, std::string text, int level) {
    HmiActionTraceEntry entry;
    entry.tick_ms = hmi::platform::MonotonicMilliseconds();
    entry.time = hmi::FormatLocalTime();
    entry.source = hmi::TraceSource(source, access_session.user);
    entry.text = std::move(text);
    entry.level = level;
    hmi::AppendTraceEntry(action_trace, std::move(entry));
}
