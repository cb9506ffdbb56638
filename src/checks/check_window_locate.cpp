#include "checks/check_window_locate.h"

#include <algorithm>

#include "app/runtime_hmi.h"

bool FindingWidgetExists(const RuntimeHmi& hmi, int widget_id) {
    return std::any_of(hmi.widgets.begin(), hmi.widgets.end(),
                       [widget_id](const HmiWidget& widget) { return widget.id == widget_id; });
}

void LocateFindingWidget(RuntimeHmi& hmi, int widget_id) {
    for (const HmiWidget& widget : hmi.widgets) {
        if (widget.id != widget_id) continue;
        hmi.current_page_id = widget.page_id;
        hmi.LocateWidget(widget_id, 1);
        return;
    }
}
