#pragma once

#include "model/records/device_records.h"
#include "model/records/tag_record.h"

// The copies a lane keeps of its devices and tags: what does not reach the wire (names, notes,
// runtime state) is cleared, so editing it never restarts a lane.
namespace hmi {

// Clears the name and runtime state; a positive time-out is clamped to 20..5000 ms and a positive
// poll period raised to at least 20 ms.
void PrepareLaneDevice(HmiDevice& device);
void PrepareLaneTag(HmiTag& tag);

// `prepared` equals what PrepareLaneDevice makes of `raw`; `probe` is scratch space whose
// buffers are reused from call to call.
bool SameLaneDevice(const HmiDevice& prepared, const HmiDevice& raw, HmiDevice& probe);
// `prepared` equals what PrepareLaneTag makes of `raw`, without copying it.
bool SameLaneTag(const HmiTag& prepared, const HmiTag& raw);

}  // namespace hmi
