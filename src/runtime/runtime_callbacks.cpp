#include <string>

#include "model/logging/hmi_logger.h"
#include "runtime/alarm_evaluation.h"
#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "history/alarm_history_store.h"

void RuntimeHmi::OnAlarmEvent(const hmi::AlarmEvent& event) {
    if (!runtime_state->offline_preview && !alarm_history_store) {
        alarm_history_store = hmi::AlarmHistoryStore::Create(hmi::AlarmHistoryStore::kDefaultRetainedRows);
    }
    if (alarm_history_store) alarm_history_store->Append(event);
    const bool warning = event.kind == 0 || event.kind == 3;
    HmiLogger::Instance().Write(warning ? HmiLogLevel::Warn : HmiLogLevel::Info, "HMI-Alarm",
                                "rule=" + std::to_string(event.rule) + " " + hmi::AlarmEventWord(event.kind) +
                                    " address=" + event.address + " " + event.content);
    if (runtime_state->offline_preview || (event.kind != 0 && event.kind != 1)) return;
    for (const HmiAlarmRule& rule : alarms) {
        if (rule.id != event.rule) continue;
        // A copy: the action may not change the rule list it was found in.
        const HmiAlarmRule raised = rule;
        const HmiMacroStep& binding = event.kind == 0 ? raised.on_raised : raised.on_recovered;
        if (binding.action != 0) RunAlarmEventAction(raised, binding, event.kind == 0 ? "发生" : "恢复");
        return;
    }
}
