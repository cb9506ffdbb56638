/*
 * Points the designer's page, selection and reveal request at one widget, changing nothing when
 * the id is unknown.
 */
#include "editor/widget_locate.h"

#include <algorithm>

#include "editor/designer_gestures.h"

namespace hmi {

bool LocateWidget(HmiProjectModel& model, EditorState& state, int widget_id, int property_page) {
    const HmiWidget* widget = FindWidget(model, widget_id);
    if (widget == nullptr) return false;
    model.current_page_id = widget->page_id;
    state.selected_widget_ids = {widget_id};
    state.primary_widget_id = widget_id;
    // A page of 7 is stored as 3, -1 as 0.
    state.property_pages[widget_id] = std::clamp(property_page, 0, 3);
    state.designer_reveal_widget_id = widget_id;
    return true;
}

}  // namespace hmi
