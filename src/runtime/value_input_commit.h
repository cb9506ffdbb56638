#pragma once

#include "model/project/project_model.h"

namespace hmi {

class RuntimeHost;
struct RuntimeState;

// The device a write to the tag goes to: its PLC device, or null.
HmiDevice* WriteDeviceOf(HmiProjectModel& model, RuntimeState& state, const HmiTag* tag);
// Value entry of a value box: checks the typed input against the target captured when the entry
// opened, then hands one write over; refusals land in the widget's input message.
bool CommitNumericInput(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget);
bool CommitTextInput(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget);

}  // namespace hmi
