#pragma once

#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// Gives the selected unlocked widgets of the current page the chosen parts of the primary
// widget's look, as one undo step; false when there is no primary widget.
bool UnifySelectedAppearance(HmiProjectModel& model, EditorState& state);

}  // namespace hmi
