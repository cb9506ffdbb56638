#pragma once

#include <string>

class HmiProjectModel;
struct HmiMacroStep;
struct HmiWidget;

namespace hmi {

struct EditorState;
class PropertyHost;

// The one control that binds anything to a tag: a combo of the project's tags with the text and
// source filter of the editor state; a write binding refuses read-only tags and vision results.
// True when the binding was chosen or cleared in this frame.
bool DrawTagPicker(HmiProjectModel& model, EditorState& editor, PropertyHost& host, const char* label, int& binding,
                   bool write_binding);
// One page enter or leave action under its label: only the actions a page event may run.
void DrawPageEventAction(HmiProjectModel& model, EditorState& editor, PropertyHost& host, const char* label,
                         HmiMacroStep& step, bool& modified);
// A widget's direct address: device (also remembered in last_device_id), area of the device's
// pack and number, checked live against the pack.
void DrawDeviceAreaPicker(HmiProjectModel& model, PropertyHost& host, const char* prefix, int& device_id,
                          std::string& area, int& number, bool& modified);
// A string-table entry for a widget text; 0 keeps the widget's own text.
void DrawTextResourcePicker(HmiProjectModel& model, const char* label, int& text_id, bool& modified);
// Every face of a kind (0 button, 1 lamp, 2 value box, 3 meter) drawn as the widget would look
// in it; a click stores that face and nothing else.
void DrawAppearanceGallery(HmiWidget& widget, const char* popup, int& face_style, int kind, bool& modified);

}  // namespace hmi
