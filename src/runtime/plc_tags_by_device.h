#pragma once

#include "model/project/project_model.h"
#include "runtime/plc_tag_index.h"

namespace hmi {

struct RuntimeState;

// The PLC tags by device for the board and the communication diagnostics, brought up to date
// with the records first.
PlcTagIndex& PlcTagsByDevice(const HmiProjectModel& model, RuntimeState& state);

}  // namespace hmi
