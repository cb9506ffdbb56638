#pragma once

#include "editor/designer_host.h"
#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// The window "组态控件": the palette tiles dragged onto the designer, the page manager and the
// object list of the current page.
void DrawPalette(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified, bool& devices_open,
                 bool& tags_open);
void DrawPageManager(HmiProjectModel& model, EditorState& state, bool& modified);

}  // namespace hmi
