#include <utility>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "checks/report_file.h"
#include "platform/monotonic_clock.h"
#include "history/action_history_store.h"

void RuntimeHmi::RecordAction(std::string source, std::string text, int level) {
    HmiActionTraceEntry entry;
    entry.tick_ms = hmi::platform::MonotonicMilliseconds();
    entry.time = hmi::FormatLocalTime();
    entry.source = hmi::TraceSource(source, runtime_state->access_session.user);
    entry.text = std::move(text);
    entry.level = level;
    // The audit keeps the trace's level numbering; the store itself refuses what it cannot keep
    // (an unsaved project, empty or over-long fields) and counts it.
    if (!runtime_state->offline_preview) {
        if (!action_history_store)
            action_history_store = hmi::ActionHistoryStore::Create(hmi::ActionHistoryStore::kDefaultRetainedRows);
        if (action_history_store)
            action_history_store->Append(hmi::ActionEvent{entry.tick_ms, entry.time, entry.source, entry.text, entry.level});
    }
    hmi::AppendTraceEntry(runtime_state->action_trace, std::move(entry));
}
