#pragma once

#include <cstdint>

#include "model/records/widget_record.h"

namespace hmi {

// Colours are packed 0xAABBGGRR. Red, green and blue each move by `delta` (a fraction of full
// scale), clamped; alpha stays.
std::uint32_t ShiftColor(std::uint32_t color, float delta);

// The fill the face painters get: transparent with `background_transparent`, the widget's own
// background for style 0, else the preset palette entry of the style (clamped to 0..19).
std::uint32_t WidgetFillColor(const HmiWidget& widget);

}  // namespace hmi
