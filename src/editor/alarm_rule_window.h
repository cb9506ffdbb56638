#pragma once

class HmiProjectModel;

namespace hmi {

class EditorWindowsHost;
struct EditorState;

// The window "报警配置": quick adding in series, filters, sorting, bulk enabling and the rule
// entries; the adding options and filters live in the editor's state.
void DrawAlarmRules(HmiProjectModel& model, EditorState& editor, EditorWindowsHost& host, bool& modified);

}  // namespace hmi
