#pragma once

#include <functional>
#include <string_view>

#include <imgui.h>

class TextAtlas;

// Project texts at any pixel size: the faces, the designer, the alarm table and the keypads all
// draw through here. A text is drawn from the size bucket at or above its size, scaled down;
// characters the bucket has not baked yet are noted for the bake between this frame and the
// next and, for this one frame, drawn from the interface font.

// The atlas the texts are drawn from (the workbench's); null: the interface font alone.
void SetTextAtlas(TextAtlas* atlas);
TextAtlas* CurrentTextAtlas();

// Size of a text at pixel_size, broken into lines at its line feeds and, with a wrap width
// above zero, at that width after the Chinese line-breaking rules.
ImVec2 MeasureSizedText(std::string_view utf8, float pixel_size, float wrap_width = 0.0f);

// Draws a UTF-8 text with its top left corner at position, clipped to the draw list's current
// clip rectangle. Characters beyond 16 bits are drawn through their stand-ins (text_decoding.h),
// and the log says once which text held them.
void DrawSizedText(ImDrawList& list, ImVec2 position, std::string_view utf8, float pixel_size, ImU32 color,
                   float wrap_width = 0.0f);

// Lays the text out once, asks `place` for its top left corner given its size, and draws it
// there clipped to clip_min..clip_max: a text placed by its own size costs one layout, and one
// that lies within the clip rectangle adds no clip change (no draw command) to the list.
void DrawPlacedSizedText(ImDrawList& list, std::string_view utf8, float pixel_size, ImU32 color, ImVec2 clip_min,
                         ImVec2 clip_max, const std::function<ImVec2(ImVec2 size)>& place);
