#pragma once

#include "model/project/project_model.h"

namespace hmi {

struct RuntimeState;
class RuntimeHost;

// Production run control: the one switch of field communication, and the one-shot run requests
// raised by widget actions, taken by the frame loop.
void SetRunning(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, bool on);
// Stops every lane and tells what became of the writes and releases in flight: the held
// widgets' releases by what the stopping lanes wrote (`reason` says why they were let go).
void StopLanes(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const char* reason);
bool TakeStartRequest(RuntimeState& state);
bool TakeStopRequest(RuntimeState& state);
bool TakeCanvasRequest(RuntimeState& state);

}  // namespace hmi
