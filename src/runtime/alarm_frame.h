#pragma once

#include "model/project/project_model.h"

namespace hmi {

struct RuntimeState;

// One evaluation pass over every alarm rule, and the acknowledgement of a rule's raise; false
// when there was none to acknowledge.
void EvaluateAlarms(HmiProjectModel& model, RuntimeState& state);
bool AcknowledgeAlarm(HmiProjectModel& model, RuntimeState& state, int rule_id);

}  // namespace hmi
