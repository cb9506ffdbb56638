#pragma once

#include "model/project/project_model.h"

namespace hmi {

struct RuntimeState;
class RuntimeHost;

// The trend sampling check at the end of each tick: while communication runs outside the offline
// preview, a due cycle samples the configured tags into the live buffer and the trend store.
void SampleTrends(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host);

}  // namespace hmi
