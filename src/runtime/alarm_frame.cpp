#include "app/runtime_hmi.h"
#include "checks/report_file.h"
#include "runtime/alarm_evaluation.h"

void RuntimeHmi::EvaluateAlarms() {
    hmi::EvaluateAlarmRules(alarms.MutableAll(), {tags, tag_index, devices, device_index, tags_awaiting_reading}, alarm_runtime, hmi::FormatLocalTime());
}

bool RuntimeHmi::AcknowledgeAlarm(int rule_id) {
    for (const HmiAlarmRule& rule : alarms) {
        if (rule.id != rule_id) continue;
        return hmi::AcknowledgeAlarm(rule, {tags, tag_index, devices, device_index, tags_awaiting_reading}, alarm_runtime,
                                     hmi::FormatLocalTime());
    }
    return false;
}
