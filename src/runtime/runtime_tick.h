#pragma once

#include "model/project/project_model.h"

namespace hmi {

class IoEngine;
class RuntimeHost;
struct IoResults;
struct RuntimeState;
struct DevicePass;

// The runtime heartbeat, once per frame on the GUI thread: applies what the lanes produced
// since the last call. True when anything an operator sees changed.
bool RuntimeTick(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host);
// The part of the tick that applies one drained batch: write completions, readings with the
// device online rule, and the live read test's result or time-out.
bool ApplyIoResults(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const IoResults& results);
// Brings the I/O engine's lanes in line with the devices and tags; returns at once while their
// revisions stand.
void ConfigureIoEngine(const HmiProjectModel& model, IoEngine& engine);
// The device online rule for one pass over its tags, logged when the device's state changed.
bool ApplyPassToDevice(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiDevice& device,
                       const DevicePass& pass);

// The first record with the id through the runtime's indexes, or null; valid until the list
// changes. The read-only look-up does not reach the tag list for writing.
HmiTag* FindTag(HmiProjectModel& model, RuntimeState& state, int id);
const HmiTag* FindTagToRead(HmiProjectModel& model, RuntimeState& state, int id);
HmiDevice* FindDevice(HmiProjectModel& model, RuntimeState& state, int id);
// Brings the runtime's tag and device indexes up to the project's lists where they change (the
// project opened, every tick), so that a frame only looks up.
void KeepRecordIndexesCurrent(const HmiProjectModel& model, RuntimeState& state);

}  // namespace hmi
