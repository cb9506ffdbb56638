#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "display/face_cache.h"
#include "model/records/widget_record.h"

// The face painters of buttons, value boxes, lamps, meters and progress bars. Each paints into
// the given draw list within min..max (screen pixels) at `scale` (1 at run time, the canvas zoom
// in the designer) and never changes the widget: where a style needs other corners, background
// or border it works on a private copy.
namespace hmi {

inline constexpr int kFaceStyleCount = 28;
inline constexpr int kLampStyleCount = 20;

// `value` with `digits` decimals (0..9) as "%.*f" prints it, cut to its first `most` characters.
std::string FixedText(double value, int digits, std::size_t most = std::string::npos);

// Every field of the widget that the painters below read, for the key of a cached face, but its
// text, which only the lamp's face shows: faces that do not show it, alike, share their drawing. The
// caller adds the rest of a painter's arguments (text, colours, value, state, size).
void AddFaceInputs(FaceKey& key, const HmiWidget& widget);

// The plain panel every face ends with: background, border and the text placed by `text_align`,
// clipped to the face.
void DrawPanel(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text,
               std::uint32_t fill, std::uint32_t text_color, float scale);

// The face in `button_face_style` (0..27, clamped).
void DrawWidgetFace(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text,
                    std::uint32_t fill, std::uint32_t text_color, float scale);
// The same faces chosen by `data_face_style` (value boxes) or `meter_face_style` (gauges).
void DrawDataFace(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text,
                  std::uint32_t fill, std::uint32_t text_color, float scale);
void DrawMeterFace(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, std::string_view text,
                   std::uint32_t fill, std::uint32_t text_color, float scale);

// The top-right marker of value widgets: one arrow when read-only, a double arrow with input.
void DrawInputMarker(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, float scale);

// A lamp in `lamp_face_style` (0..19, clamped) showing state `state`; grey with "---" when the
// value is not valid.
void DrawLampFace(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, int state, bool valid,
                  float scale);

// The semicircular meter, or the horizontal progress bar for type 7.
void DrawGaugeFace(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, double value, bool valid,
                   float scale);

}  // namespace hmi
