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
