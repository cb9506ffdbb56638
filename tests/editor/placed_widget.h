#pragma once

#include <algorithm>

#include "model/project/project_model.h"

// Appends a widget with the id at the place and keeps the id counter above it.
inline HmiWidget& PlaceWidget(HmiProjectModel& hmi, int id, int page, float x, float y, int group = 0) {
    HmiWidget widget;
    widget.id = id;
    widget.page_id = page;
    widget.x = x;
    widget.y = y;
    widget.group_id = group;
    hmi.widgets.push_back(widget);
    hmi.next_widget_id = std::max(hmi.next_widget_id, id + 1);
    return hmi.widgets.back();
}
