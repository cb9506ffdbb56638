#pragma once

#include "editor/designer_host.h"
#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// The window "运行页面编程器": menus, page row, toolbar, the canvas with its gestures and drops,
// and the keyboard shortcuts while it has the focus.
void DrawDesigner(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified);
void RunDesignerKeys(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified);

}  // namespace hmi
