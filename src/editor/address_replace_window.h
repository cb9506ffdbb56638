#pragma once

#include "editor/designer_host.h"
#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// The window "查找/替换地址" while its open flag is set: the preview and the confirmed apply.
void DrawAddressReplace(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified);

}  // namespace hmi
