#pragma once

#include "editor/designer_host.h"
#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// Makes the page current with nothing selected and no gesture under way.
void ShowDesignerPage(HmiProjectModel& model, EditorState& state, int page_id);
// The designer's menu bar, and the canvas's right-click menus: one for a widget, one for the page.
void DrawDesignerMenus(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified);
void DrawDesignerContextMenus(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified);

}  // namespace hmi
