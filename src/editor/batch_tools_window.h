#pragma once

#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// The window "批量工具" while its open flag is set: array copy and the unified appearance.
void DrawBatchTools(HmiProjectModel& model, EditorState& state, bool& modified);

}  // namespace hmi
