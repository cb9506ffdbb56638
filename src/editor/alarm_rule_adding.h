#pragma once

class HmiProjectModel;

namespace hmi {

class EditorWindowsHost;
struct EditorState;

// "新增报警": a rule after the last one by the window's adding options (inherit the previous rule,
// step the bit address, step the threshold); a limit reached lands in the window's message.
void AddAlarmRule(HmiProjectModel& model, EditorState& editor, EditorWindowsHost& host, bool& modified);

}  // namespace hmi
