/*
 * Lines up or spreads out the selected widgets by writing new positions or sizes straight into the
 * model. Both operations first collect pointers to the selected, unlocked widgets of the current
 * page, stop without touching anything when there are too few, and set the caller's flag only
 * after the changes are made. The flag is never cleared here.
 */
#include "editor/widget_arrange.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace hmi {
namespace {

// The selected, unlocked widgets of the current page, in list order.
std::vector<HmiWidget*> ArrangeableWidgets(HmiProjectModel& model, const EditorState& state) {
    std::vector<HmiWidget*> found;
    for (std::size_t i = 0; i < model.widgets.size(); ++i) {
        // Tests go through the const view; mutable access is taken only for a widget that matches.
        const HmiWidget& widget = std::as_const(model.widgets)[i];
        if (widget.page_id != model.current_page_id || widget.locked) continue;
        if (std::find(state.selected_widget_ids.begin(), state.selected_widget_ids.end(), widget.id) !=
            state.selected_widget_ids.end())
            found.push_back(&model.widgets[i]);
    }
    return found;
}

}  // namespace

void AlignSelectedWidgets(HmiProjectModel& model, const EditorState& state, int mode, bool& modified) {
    const std::vector<HmiWidget*> targets = ArrangeableWidgets(model, state);
    if (targets.size() < 2) return;
    float left = std::numeric_limits<float>::max();
    float top = std::numeric_limits<float>::max();
    float right = std::numeric_limits<float>::lowest();
    float bottom = std::numeric_limits<float>::lowest();
    for (const HmiWidget* widget : targets) {
        left = std::min(left, widget->x);
        top = std::min(top, widget->y);
        right = std::max(right, widget->x + widget->width);
        bottom = std::max(bottom, widget->y + widget->height);
    }
    const float width = targets.front()->width;
    const float height = targets.front()->height;
    for (HmiWidget* widget : targets) {
        switch (mode) {
        case 0: widget->x = left; break;
        case 1: widget->y = top; break;
        case 2: widget->x = right - widget->width; break;
        case 3: widget->y = bottom - widget->height; break;
        case 4: widget->width = width; break;
        case 5: widget->height = height; break;
        // An unknown mode leaves on the first widget, before anything is written and before the
        // flag is set.
        default: return;
        }
    }
    modified = true;
}

void DistributeSelectedWidgets(HmiProjectModel& model, const EditorState& state, bool horizontal, bool& modified) {
    std::vector<HmiWidget*> targets = ArrangeableWidgets(model, state);
    if (targets.size() < 3) return;
    const auto pos = [horizontal](HmiWidget& w) -> float& { return horizontal ? w.x : w.y; };
    const auto size = [horizontal](const HmiWidget& w) { return horizontal ? w.width : w.height; };
    // Equal positions keep their list order. The last widget is the one that starts furthest
    // along, even if another reaches further.
    std::stable_sort(targets.begin(), targets.end(), [&](HmiWidget* a, HmiWidget* b) { return pos(*a) < pos(*b); });
    const float first = pos(*targets.front());
    const float span = pos(*targets.back()) + size(*targets.back()) - first;
    float sizes = 0.0f;
    for (const HmiWidget* widget : targets) sizes += size(*widget);
    // Starts 0, 30, 100 with sizes of 20 give span 120, sizes 60 and gap 30, so the starts become
    // 0, 50, 100. The gap can be negative, and the widgets then overlap by equal amounts.
    const float gap = (span - sizes) / static_cast<float>(targets.size() - 1);
    float cursor = first;
    for (HmiWidget* widget : targets) {
        pos(*widget) = cursor;
        cursor += size(*widget) + gap;
    }
    modified = true;
}

}  // namespace hmi
