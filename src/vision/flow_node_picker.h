#pragma once

#include "model/records/widget_record.h"
#include "vision/vision_state.h"

namespace hmi {

// The flow and operator combos of an image widget, over the link's published sources; true when
// changed.
bool DrawFlowNodePicker(const VisionState& state, HmiWidget& widget);

}  // namespace hmi
