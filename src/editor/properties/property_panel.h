#pragma once

class HmiProjectModel;

namespace hmi {

struct EditorState;
class PropertyHost;

// The property panel: the primary widget's fields on four pages, or the current page's settings
// when no widget is shown; docked ("组态属性") or as the larger window ("控件完整属性").
void DrawProperties(HmiProjectModel& model, EditorState& editor, PropertyHost& host, bool& modified, bool full_window);
// Opens the larger property window in front for a widget (0: the current page's settings).
void OpenProperties(EditorState& editor, int widget_id);

}  // namespace hmi
