#include <algorithm>

#include "app/runtime_hmi.h"
#include "editor/editor_state.h"

bool RuntimeHmi::LocateWidget(int widget_id, int property_page) {
    const HmiWidget* widget = FindWidget(widget_id);
    if (widget == nullptr) return false;
    current_page_id = widget->page_id;
    editor_state->selected_widget_ids = {widget_id};
    editor_state->primary_widget_id = widget_id;
    editor_state->property_pages[widget_id] = std::clamp(property_page, 0, 3);
    editor_state->designer_reveal_widget_id = widget_id;
    return true;
}
