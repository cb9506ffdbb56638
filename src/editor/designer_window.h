#pragma once

#include <imgui.h>

#include "editor/designer_host.h"
#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// The window "运行页面编程器": menus, page row, toolbar, the canvas with its gestures and drops,
// and the keyboard shortcuts while it has the focus.
void DrawDesigner(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified);
void RunDesignerKeys(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified);

// Whether a preview from `min` to `max`, its unit written up to `unit_reach` to its right, shows on
// a canvas from `corner` to `canvas_max`.
bool PreviewShows(ImVec2 min, ImVec2 max, float unit_reach, ImVec2 corner, ImVec2 canvas_max);
// Whether the next frame fits the page to the canvas: a page just opened, or no zoom yet.
bool FitsNextFrame(const EditorState& state);
// The zoom that shows the whole of `page` in a canvas of that size.
float DesignerFitZoom(float canvas_width, float canvas_height, const HmiPage& page);

// The zoom and pan the next frame shows the page at, the canvas as in the last frame.
struct DesignerPlacement {
    float zoom = 1.0f;
    float pan_x = 0.0f;
    float pan_y = 0.0f;
};
DesignerPlacement NextDesignerPlacement(const EditorState& state, const HmiPage& page);

}  // namespace hmi
