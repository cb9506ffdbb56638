#include <string>

#include "model/logging/hmi_logger.h"
#include "runtime/alarm_evaluation.h"
#include "app/runtime_hmi.h"

void RuntimeHmi::OnAlarmEvent(const hmi::AlarmEvent& event) {
    if (!offline_preview && !alarm_history_store) {
        alarm_history_store = hmi::AlarmHistoryStore::Create(hmi::AlarmHistoryStore::kDefaultRetainedRows);
    }
    if (alarm_history_store) alarm_history_store->Append(event);
    const bool warning = event.kind == 0 || event.kind == 3;
    HmiLogger::Instance().Write(warning ? HmiLogLevel::Warn : HmiLogLevel::Info, "HMI-Alarm",
                                "rule=" + std::to_string(event.rule) + " " + hmi::AlarmEventWord(event.kind) +
                                    " address=" + event.address + " " + event.content);
}
