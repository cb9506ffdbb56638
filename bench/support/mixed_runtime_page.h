#pragma once

#include <iterator>
#include <string>

#include "model/project/project_model.h"
#include "model/records/enumerations.h"

// Makes the project a page of `widgets` widgets of the runtime's common kinds (value boxes, lamps,
// buttons, texts, meters, bars, symbols, switches, clocks) bound to internal tags; the rest of the
// tags stand for the other pages' bindings.
inline void MakeMixedRuntimePage(HmiProjectModel& model, int widgets, int tags) {
    constexpr int kKinds[] = {kHmiWidgetNumericDisplay, kHmiWidgetLamp,         kHmiWidgetButton,
                              kHmiWidgetText,           kHmiWidgetMeter,        kHmiWidgetProgressBar,
                              kHmiWidgetImage,          kHmiWidgetToggleSwitch, kHmiWidgetSystemTime};
    model.NewProject();
    model.tags.clear();
    model.widgets.clear();
    for (int t = 1; t <= tags; ++t) {
        HmiTag tag;
        tag.id = t;
        tag.name = "变量" + std::to_string(t);
        tag.value = t % 5;
        model.tags.push_back(tag);
    }
    for (int w = 0; w < widgets; ++w) {
        HmiWidget widget;
        widget.id = w + 1;
        widget.page_id = model.pages.front().id;
        widget.type = kKinds[w % std::size(kKinds)];
        widget.tag_id = (w * 7919) % tags + 1;
        widget.x = static_cast<float>((w * 37) % 1700);
        widget.y = static_cast<float>((w * 53) % 900);
        widget.width = 90.0f;
        widget.height = 40.0f;
        widget.text = "控件" + std::to_string(w);
        if (widget.type == kHmiWidgetImage) widget.vector_symbol = w % 24;
        model.widgets.push_back(widget);
    }
    model.current_page_id = model.pages.front().id;
    model.next_widget_id = widgets + 1;
}
