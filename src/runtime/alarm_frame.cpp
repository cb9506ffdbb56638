#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "checks/report_file.h"
#include "runtime/alarm_evaluation.h"

void RuntimeHmi::EvaluateAlarms() {
    hmi::EvaluateAlarmRules(alarms.MutableAll(), {tags, runtime_state->tag_index, devices, runtime_state->device_index, runtime_state->tags_awaiting_reading}, runtime_state->alarm_runtime, hmi::FormatLocalTime());
}

bool RuntimeHmi::AcknowledgeAlarm(int rule_id) {
    for (const HmiAlarmRule& rule : alarms) {
        if (rule.id != rule_id) continue;
        return hmi::AcknowledgeAlarm(rule, {tags, runtime_state->tag_index, devices, runtime_state->device_index, runtime_state->tags_awaiting_reading}, runtime_state->alarm_runtime,
                                     hmi::FormatLocalTime());
    }
    return false;
}
