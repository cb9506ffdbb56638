#pragma once

#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// Selects the widget alone, makes its page current, has the canvas show it and remembers the
// property page (0..3) to show for it; false when no widget has the id.
bool LocateWidget(HmiProjectModel& model, EditorState& state, int widget_id, int property_page);

}  // namespace hmi
