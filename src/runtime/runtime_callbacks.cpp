/*
 * Carries one alarm event through the history, the plant publication and the log, then runs the
 * action its rule binds to a raise or a recovery.
 */
#include "runtime/runtime_callbacks.h"

#include <string>

#include "history/alarm_history_store.h"
#include "model/logging/hmi_logger.h"
#include "runtime/alarm_evaluation.h"
#include "runtime/event_actions.h"
#include "runtime/plant_publication.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"

namespace hmi {

void OnAlarmEvent(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const AlarmEvent& event) {
    std::unique_ptr<AlarmHistoryStore>& store = host.AlarmHistory();
    // An offline preview does not create the store, but one that already exists still receives the
    // event.
    if (!state.offline_preview && !store) store = AlarmHistoryStore::Create(AlarmHistoryStore::kDefaultRetainedRows);
    if (store) store->Append(event);
    PublishAlarmEventToPlant(model, host, event);
    const bool warning = event.kind == 0 || event.kind == 3;
    HmiLogger::Instance().Write(warning ? HmiLogLevel::Warn : HmiLogLevel::Info, "HMI-Alarm",
                                "rule=" + std::to_string(event.rule) + " " + AlarmEventWord(event.kind) +
                                    " address=" + event.address + " " + event.content);
    if (state.offline_preview || (event.kind != 0 && event.kind != 1)) return;
    for (const HmiAlarmRule& rule : model.alarms) {
        if (rule.id != event.rule) continue;
        // A copy: the action may not change the rule list it was found in.
        const HmiAlarmRule raised = rule;
        // Refers into the copy, so it stays valid while the action runs.
        const HmiMacroStep& binding = event.kind == 0 ? raised.on_raised : raised.on_recovered;
        if (binding.action != 0)
            RunAlarmEventAction(model, state, host, raised, binding, event.kind == 0 ? "发生" : "恢复");
        // Only the first rule with the id counts. Leaving at once also keeps the loop from
        // stepping on through a list the action may have changed.
        return;
    }
}

}  // namespace hmi
