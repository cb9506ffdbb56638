#pragma once

#include "editor/editor_state.h"
#include "editor/selection_command.h"
#include "model/project/project_model.h"

namespace hmi {

// An edit command on the selected widgets of the current page; `modified` is raised when the
// project may have changed, never cleared.
void RunSelectionCommand(HmiProjectModel& model, EditorState& state, HmiSelectionCommand command, bool& modified);
void PasteClipboard(HmiProjectModel& model, EditorState& state, bool& modified);

}  // namespace hmi
