/*
 * Copies look fields from one widget onto others in a single pass over the model's widget list.
 * The primary widget is first copied to a local source, then a predicate picks the targets and an
 * updater writes the groups of fields switched on in the batch tool settings. The primary may be
 * locked or on another page and still serve as the source; only the targets are filtered.
 */
#include "editor/appearance_unify.h"

#include <algorithm>

#include "editor/batch_tool_settings.h"
#include "editor/designer_gestures.h"

namespace hmi {

bool UnifySelectedAppearance(HmiProjectModel& model, EditorState& state) {
    const HmiWidget* primary = FindWidget(model, state.primary_widget_id);
    if (primary == nullptr) return false;
    // Held by value, since the update below may write to the primary itself when it is among the
    // selected.
    const HmiWidget source = model.CopyWidgetWithMaster(*primary);
    const HmiBatchToolSettings& parts = *state.batch_tools;
    const auto unifies = [&](const HmiWidget& widget) {
        return widget.page_id == model.current_page_id && !widget.locked &&
               std::find(state.selected_widget_ids.begin(), state.selected_widget_ids.end(), widget.id) !=
                   state.selected_widget_ids.end();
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
    model.RunEditStep([&] { model.widgets.UpdateIf(unifies, unify); });
    // True says that a source was found, even when no widget qualified as a target.
    return true;
}

}  // namespace hmi
