#pragma once

#include <array>
#include <span>

#include "model/project/project_model.h"

// The first sixteen kinds of widget, from text to the clock.
inline constexpr std::array<int, 16> kSixteenKinds = [] {
    std::array<int, 16> kinds{};
    for (int k = 0; k < 16; ++k) kinds[static_cast<std::size_t>(k)] = k;
    return kinds;
}();

// Adds `count` widgets of `width` by `height` to the current page, their kinds taken in turn from
// `kinds`, their corners spread over `area_width` by `area_height` so that most overlap: a large
// page as the page benchmarks draw it. Ids follow on from 1.
inline void AddSpreadWidgets(HmiProjectModel& model, int count, std::span<const int> kinds, float width, float height,
                             float area_width, float area_height) {
    for (int i = 0; i < count; ++i) {
        HmiWidget widget;
        widget.id = i + 1;
        widget.page_id = model.current_page_id;
        widget.type = kinds[static_cast<std::size_t>(i) % kinds.size()];
        widget.x = static_cast<float>((i * 37) % static_cast<int>(area_width));
        widget.y = static_cast<float>((i * 53) % static_cast<int>(area_height));
        widget.width = width;
        widget.height = height;
        model.widgets.push_back(widget);
    }
}
