#pragma once

#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// Aligns the selected unlocked widgets of the current page: 0 left, 1 top, 2 right, 3 bottom
// edges, 4 same width, 5 same height as the first of them in list order. Needs two.
void AlignSelectedWidgets(HmiProjectModel& model, const EditorState& state, int mode, bool& modified);
// Spaces them evenly between the outermost two along x or y. Needs three.
void DistributeSelectedWidgets(HmiProjectModel& model, const EditorState& state, bool horizontal, bool& modified);

}  // namespace hmi
