#include <string>

#include "model/project/model_log.h"
#include "app/runtime_hmi.h"

void RuntimeHmi::OnAlarmEvent(const hmi::AlarmEvent& event) {
    if (!offline_preview && !alarm_history_store) {
        alarm_history_store = hmi::AlarmHistoryStore::Create(hmi::AlarmHistoryStore::kDefaultRetainedRows);
    }
    LogModelInfo("HMI-Alarm", "rule=" + std::to_string(event.rule) + " kind=" + std::to_string(event.kind) +
                                  " address=" + event.address + " " + event.content);
}

void RuntimeHmi::OnMomentaryRelease(const hmi::WriteCompletion& completion) {
    if (completion.error.empty()) {
        LogModelInfo("HMI-Release",
                     "tag=" + std::to_string(completion.tag_id) + " momentary release ACK (not physical feedback)");
    } else {
        LogModelWarn("HMI-Release",
                     "tag=" + std::to_string(completion.tag_id) + " momentary release failed: " + completion.error);
    }
}
