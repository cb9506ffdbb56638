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
    // The audit keeps the trace's level numbering; the store itself refuses what it cannot keep
    // (an unsaved project, empty or over-long fields) and counts it.
    if (!offline_preview) {
        if (!action_history_store)
            action_history_store = hmi::ActionHistoryStore::Create(hmi::ActionHistoryStore::kDefaultRetainedRows);
        if (action_history_store)
            action_history_store->Append(hmi::ActionEvent{entry.tick_ms, entry.time, entry.source, entry.text, entry.level});
    }
    hmi::AppendTraceEntry(action_trace, std::move(entry));
}
