#pragma once

class HmiProjectModel;

namespace hmi {

struct EditorState;

// The modal "路径节点编辑" over the widget path_editor_widget_id; it closes itself when that
// widget can no longer be edited.
void DrawPathEditor(HmiProjectModel& model, EditorState& editor, bool& modified);

}  // namespace hmi
