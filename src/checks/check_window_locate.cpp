#include "checks/check_window_locate.h"

#include <algorithm>

#include "app/runtime_hmi.h"
#include "editor/editor_state.h"

bool FindingWidgetExists(const RuntimeHmi& hmi, int widget_id) {
    return std::any_of(hmi.widgets.begin(), hmi.widgets.end(),
                       [widget_id](const HmiWidget& widget) { return widget.id == widget_id; });
}

void LocateFindingWidget(RuntimeHmi& hmi, int widget_id) {
    // The data page of the property panel: a finding is about the widget's bindings.
    if (hmi.LocateWidget(widget_id, 1)) hmi.editor_state->show_properties = true;
}

void LocateFindingPage(RuntimeHmi& hmi, int page_id) {
    if (page_id == 0) return;
    hmi.current_page_id = page_id;
    hmi.editor_state->selected_widget_ids.clear();
    hmi.editor_state->primary_widget_id = 0;
    hmi.editor_state->show_properties = true;
}
