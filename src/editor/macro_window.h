#pragma once

class HmiProjectModel;

namespace hmi {

class EditorWindowsHost;
struct EditorState;

// The window "受限动作宏": the project's restricted macros and their steps, edited in place.
void DrawMacros(HmiProjectModel& model, EditorState& editor, EditorWindowsHost& host, bool& modified);

}  // namespace hmi
