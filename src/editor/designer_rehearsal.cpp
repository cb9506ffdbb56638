/*
 * Draws the widgets of the current page and its underlays once, through the canvas's own preview
 * code, while the host's face cache is in rehearsing mode. The placement comes from the function
 * that mirrors the canvas's fit, so rectangles and zoom agree with those of the coming frame.
 * Underlays go first and the page last, and widgets outside the canvas are skipped by the same
 * test the canvas uses.
 */
#include "editor/designer_rehearsal.h"

#include <initializer_list>
#include <utility>

#include <imgui.h>

#include "display/face_cache.h"
#include "display/face_rehearsal.h"
#include "display/runtime_page_parts.h"
#include "display/themed_widget.h"
#include "editor/designer_preview.h"
#include "editor/designer_window.h"

namespace hmi {

void RehearseDesignerFaces(const HmiProjectModel& model, const EditorState& state, DesignerHost& host) {
    const HmiPage* page = FindPage(model.pages, model.current_page_id);
    // Canvas sizes are stored by the first designer frame; with a size of 0 a fit would only yield
    // the lowest zoom.
    if (page == nullptr || state.designer_canvas_width <= 0.0f || state.designer_canvas_height <= 0.0f) return;
    const DesignerPlacement placement = NextDesignerPlacement(state, *page);
    const ImVec2 corner(state.designer_canvas_x, state.designer_canvas_y);
    const ImVec2 canvas_max(corner.x + state.designer_canvas_width, corner.y + state.designer_canvas_height);
    const ImVec2 origin(corner.x + placement.pan_x, corner.y + placement.pan_y);
    const float zoom = placement.zoom;
    FaceCache& faces = host.DesignerFaces();
    RunInRehearsalContext([&] {
        ImDrawList& list = *ImGui::GetWindowDrawList();
        const ThemePalette theme = CurrentThemePalette();
        faces.SetRehearsing(true);
        // The layers and the widgets the canvas draws, as it passes over them.
        for (const int layer : {page->underlay_bottom, page->underlay_middle, page->underlay_top, page->id}) {
            // An underlay slot of 0 names no page.
            if (layer == 0) continue;
            for (const HmiWidget& widget : std::as_const(model.widgets)) {
                if (widget.page_id != layer) continue;
                const ImVec2 min(origin.x + zoom * widget.x, origin.y + zoom * widget.y);
                const ImVec2 max(origin.x + zoom * (widget.x + widget.width),
                                 origin.y + zoom * (widget.y + widget.height));
                // A unit reaches as far as the canvas is wide, as in the canvas's own pass.
                const float reach = widget.show_unit ? state.designer_canvas_width : 0.0f;
                if (!PreviewShows(min, max, reach, corner, canvas_max)) continue;
                DrawDesignerPreview(model, host, list, widget, min, max, zoom, theme);
            }
        }
        // Rehearsing ends inside the context, before any real frame draws from the same cache.
        faces.SetRehearsing(false);
    });
}

}  // namespace hmi
