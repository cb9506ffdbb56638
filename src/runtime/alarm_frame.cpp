/*
 * Joins the project model and the runtime state for alarm work: both entry points bundle the tag
 * and device lists, their indexes and the list revisions into one input set, stamp the local time
 * and pass on to the alarm evaluation.
 */
#include "runtime/alarm_frame.h"

#include "history/report_file.h"
#include "runtime/alarm_evaluation.h"
#include "runtime/runtime_state.h"

namespace hmi {
namespace {

AlarmInputs Inputs(HmiProjectModel& model, RuntimeState& state) {
    return {model.tags, state.tag_index, model.devices, state.device_index, state.tags_awaiting_reading,
            model.Revisions()[RecordCollection::Tags], model.Revisions()[RecordCollection::Devices],
            // An open edit may have changed rules that its commit has not yet given a revision.
            model.edit_pending ? 0 : model.Revisions()[RecordCollection::AlarmRules]};
}

}  // namespace

void EvaluateAlarms(HmiProjectModel& model, RuntimeState& state) {
    EvaluateAlarmRules(model.alarms.MutableAll(), Inputs(model, state), state.alarm_runtime, FormatLocalTime());
}

bool AcknowledgeAlarm(HmiProjectModel& model, RuntimeState& state, int rule_id) {
    for (const HmiAlarmRule& rule : model.alarms) {
        if (rule.id != rule_id) continue;
        return AcknowledgeAlarm(rule, Inputs(model, state), state.alarm_runtime, FormatLocalTime());
    }
    // No rule in the model carries this id, so there is nothing to acknowledge.
    return false;
}

}  // namespace hmi
