#pragma once

#include "model/project/project_model.h"

namespace hmi {

class RuntimeHost;
struct AlarmEvent;
struct RuntimeState;

// The window "报警记录": drawn every frame, also closed (a new store error opens it).
void DrawAlarmHistory(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host);
void DrawAlarmHistoryRow(const AlarmEvent& event);

}  // namespace hmi
