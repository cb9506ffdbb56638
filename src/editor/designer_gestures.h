#pragma once

#include <array>
#include <string>

#include "editor/designer_host.h"
#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// The first widget with the id, or null.
HmiWidget* FindWidget(HmiProjectModel& model, int id);

// The eight resize handles clockwise from the top-left corner, as fractions of a widget's width
// and height.
inline constexpr std::array<float, 8> kDesignerHandleFx{0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f};
inline constexpr std::array<float, 8> kDesignerHandleFy{0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f};

// The designer's gestures in design pixels of the current page. A press picks a resize handle,
// a widget (with its group) or the empty page for a rubber band and keeps copies of the widgets
// it may change; a drag moves or resizes from those copies (snapped to 20 when snapping, never
// left of or above the page origin, never smaller than 16); a release ends the gesture and
// Escape puts the copies back.
int DesignerWidgetAt(const HmiProjectModel& model, float x, float y);
const HmiWidget* DesignerHandleWidget(const HmiProjectModel& model, const EditorState& state);
int DesignerHandleAt(const HmiProjectModel& model, const EditorState& state, float x, float y);
void PressDesigner(HmiProjectModel& model, EditorState& state, float x, float y, bool ctrl);
void DragDesigner(HmiProjectModel& model, EditorState& state, float x, float y, bool& modified);
void ReleaseDesigner(const HmiProjectModel& model, EditorState& state, float x, float y);
void CancelDesignerGesture(HmiProjectModel& model, EditorState& state, DesignerHost& host);
// A right click: on a widget it joins the selection (alone unless already selected) and becomes
// the primary widget, true; on the empty page the selection is cleared, false.
bool RightClickDesigner(const HmiProjectModel& model, EditorState& state, float x, float y);
void NudgeSelection(HmiProjectModel& model, const EditorState& state, float dx, float dy, bool& modified);
// Gives a new widget the look of the last widget of its type on the current page.
void InheritLastWidgetStyle(const HmiProjectModel& model, HmiWidget& widget);
// A widget of the type centred on the drop point, named and labelled by its type; false with the
// cap in `message` when the project could not be opened again.
bool DropPaletteWidget(HmiProjectModel& model, EditorState& state, int type, float x, float y, std::string& message);

}  // namespace hmi
