#pragma once

#include <array>
#include <span>
#include <vector>

#include "display/vector_symbols.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"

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

// A vector widget of `width` by `height` at (`x`, `y`) on page `page_id` far heavier than any other
// kind: a path of the most points a path takes, zig-zagging across its box, stroked in the finest
// dashes, some fifty thousand lines. `dashed` false strokes the same path whole, a few hundred
// vertices.
inline HmiWidget ZigzagPathWidget(int id, int page_id, float x, float y, float width, float height, bool dashed) {
    HmiWidget widget;
    widget.id = id;
    widget.page_id = page_id;
    widget.type = kHmiWidgetImage;
    widget.vector_symbol = hmi::kCustomPathSymbol;
    widget.x = x;
    widget.y = y;
    widget.width = width;
    widget.height = height;
    widget.custom_path.points.clear();
    widget.custom_path.closed = false;
    for (std::size_t k = 0; k < HmiCustomPath::kMaxPoints; ++k)
        widget.custom_path.points.push_back(
            {100.0f * static_cast<float>(k) / static_cast<float>(HmiCustomPath::kMaxPoints - 1),
             k % 2 == 0 ? 0.0f : 100.0f});
    if (dashed) widget.vector_dash_pattern = {0.02f, 0.02f};
    return widget;
}

// `count` copies of `meter`, ids from 100 on, no two alike (each with a range of its own), in rows
// of `columns` `step_x` by `step_y` apart from (0, `top`): as many faces as widgets, enough that
// the room they leave when gone is worth compacting.
inline std::vector<HmiWidget> DistinctMeters(const HmiWidget& meter, int count, int columns, float step_x, float step_y,
                                             float top) {
    std::vector<HmiWidget> meters;
    for (int k = 0; k < count; ++k) {
        HmiWidget widget = meter;
        widget.id = 100 + k;
        widget.maximum = 10.0 + k;
        widget.x = static_cast<float>(k % columns) * step_x;
        widget.y = top + static_cast<float>(k / columns) * step_y;
        meters.push_back(widget);
    }
    return meters;
}
