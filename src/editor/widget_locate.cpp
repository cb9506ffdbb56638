#include "app/runtime_hmi.h"

bool RuntimeHmi::LocateWidget(int widget_id, int index) {
    int seen = 0;
    for (const HmiWidget& widget : widgets) {
        if (widget.id != widget_id || ++seen < index) continue;
        current_page_id = widget.page_id;
        selected_widget_ids = {widget_id};
        primary_widget_id = widget_id;
        return true;
    }
    return false;
}
