#include "runtime/action_recording.h"

#include <utility>

#include "history/action_history_store.h"
#include "history/report_file.h"
#include "platform/monotonic_clock.h"
#include "runtime/plant_publication.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"

namespace hmi {

void RecordAction(RuntimeState& state, RuntimeHost& host, std::string source, std::string text, int level) {
    HmiActionTraceEntry entry;
    entry.tick_ms = platform::MonotonicMilliseconds();
    entry.time = FormatLocalTime();
    entry.source = TraceSource(source, state.access_session.user);
    entry.text = std::move(text);
    entry.level = level;
    // The audit keeps the trace's level numbering; the store itself refuses what it cannot keep
    // (an unsaved project, empty or over-long fields) and counts it.
    if (!state.offline_preview) {
        std::unique_ptr<ActionHistoryStore>& store = host.ActionHistory();
        if (!store) store = ActionHistoryStore::Create(ActionHistoryStore::kDefaultRetainedRows);
        if (store) store->Append(ActionEvent{entry.tick_ms, entry.time, entry.source, entry.text, entry.level});
        PublishAuditRecordToPlant(host, entry.time, entry.source, entry.text, entry.level);
    }
    AppendTraceEntry(state.action_trace, std::move(entry));
}

}  // namespace hmi
