#pragma once

#include "model/project/project_model.h"

namespace hmi {

struct AlarmEvent;
struct RuntimeState;
class RuntimeHost;

// An alarm event as it happens: kept in the alarm history, logged, and a raise or recovery runs
// its rule's event action (not in an offline preview).
void OnAlarmEvent(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const AlarmEvent& event);

}  // namespace hmi
