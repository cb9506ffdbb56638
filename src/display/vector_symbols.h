#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "display/face_cache.h"
#include "model/records/custom_path.h"
#include "model/records/widget_record.h"

// The built-in vector symbols of image widgets: 24 industrial drawings in a 100 x 100 box and the
// widget's own custom path (24), drawn with draw-list primitives so they scale to any size.
namespace hmi {

inline constexpr int kVectorSymbolCount = 25;
inline constexpr int kCustomPathSymbol = 24;

struct VectorSymbolInfo {
    const char* name;
    const char* keyword;
    int group;
};

// Name, search keyword and library group of a symbol 0..24.
const VectorSymbolInfo& VectorSymbolAt(int symbol);

struct VectorSymbolStyle {
    std::uint32_t stroke = 0xffffffffu;
    std::uint32_t fill = 0xff808080u;
    float stroke_width = 2.0f;
    float angle = 0.0f;  // degrees
    bool filled = false;
    bool keep_aspect = true;
    bool flip_x = false;
    bool flip_y = false;
    // Fit for any angle, so a turning symbol keeps its size.
    bool rotating = false;
    const HmiCustomPath* path = nullptr;  // symbol 24; null draws the default path
    const std::vector<float>* dash_pattern = nullptr;
    float dash_offset = 0.0f;
};

// What a still built-in symbol's drawing reads of its style, for the key of a cached face.
void AddSymbolStyleInputs(FaceKey& key, const VectorSymbolStyle& style);

// One symbol fitted into min..max and clipped to it. Symbols outside 0..24, a non-finite angle,
// stroke or rectangle, and an empty rectangle draw nothing.
void DrawVectorSymbol(ImDrawList& list, int symbol, ImVec2 min, ImVec2 max, const VectorSymbolStyle& style);

// A screen-space polyline stroked with a dash pattern (box units times `scale`); a plain polyline
// when the pattern has no usable entry.
void DrawDashedPolyline(ImDrawList& list, const std::vector<ImVec2>& points, bool closed, std::uint32_t color,
                        float thickness, const std::vector<float>& pattern, float offset, float scale);

// A vector widget's symbol style at this moment: state colours, and with `animate` its turn or
// blink at `clock_seconds`; `unknown` when its state or animation cannot be shown (then grey).
struct VectorWidgetLook {
    VectorSymbolStyle style;
    bool unknown = false;
};
VectorWidgetLook LookOfVectorWidget(const HmiWidget& widget, double value, bool valid, bool animate,
                                    double clock_seconds);
// The "?" of a vector widget in an unknown state, at its top left corner.
void DrawUnknownStateMark(ImDrawList& list, ImVec2 min);

// A vector widget with its state colours and, when `animate`, its rotation or blinking at
// `clock_seconds` (the GUI clock). A widget whose animation cannot be shown is grey with "?".
void DrawAnimatedVectorWidget(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, double value,
                              bool valid, bool animate, double clock_seconds);

}  // namespace hmi
