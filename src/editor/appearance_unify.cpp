#include <algorithm>

#include "app/runtime_hmi.h"
#include "editor/editor_state.h"

bool RuntimeHmi::UnifySelectedAppearance() {
    const HmiWidget* primary = FindWidget(editor_state->primary_widget_id);
    if (primary == nullptr) return false;
    const HmiWidget source = CopyWidgetWithMaster(*primary);
    const HmiBatchToolSettings& parts = editor_state->batch_tools;
    const auto unifies = [&](const HmiWidget& widget) {
        return widget.page_id == current_page_id && !widget.locked &&
               std::find(editor_state->selected_widget_ids.begin(), editor_state->selected_widget_ids.end(), widget.id) !=
                   editor_state->selected_widget_ids.end();
    };
    const auto unify = [&](HmiWidget& widget) {
        if (parts.unify_font_and_alignment) {
            widget.font_family = source.font_family;
            widget.font_size = source.font_size;
            widget.text_align = source.text_align;
        }
        // A master-linked widget takes its colours from the master: changing them here would be
        // undone by the link.
        if (parts.unify_colors_and_border && widget.vector_master_id == 0) {
            widget.foreground = source.foreground;
            widget.background = source.background;
            widget.follow_theme = source.follow_theme;
            widget.background_transparent = source.background_transparent;
            widget.border_width = source.border_width;
            widget.corner_radius = source.corner_radius;
        }
        if (parts.unify_size) {
            widget.width = source.width;
            widget.height = source.height;
        }
    };
    RunEditStep([&] { widgets.UpdateIf(unifies, unify); });
    return true;
}
