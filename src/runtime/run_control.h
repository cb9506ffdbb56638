#pragma once

#include "model/project/project_model.h"

namespace hmi {

struct RuntimeState;
class RuntimeHost;

// Production run control: the one switch of field communication, and the one-shot run requests
// raised by widget actions, taken by the frame loop.
void SetRunning(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, bool on);
bool TakeStartRequest(RuntimeState& state);
bool TakeStopRequest(RuntimeState& state);
bool TakeCanvasRequest(RuntimeState& state);

}  // namespace hmi
