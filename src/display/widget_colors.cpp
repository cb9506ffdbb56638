/*
 * Works out widget colours: one part lightens or darkens a packed colour channel by channel, the
 * other picks a widget's fill from its own background or a preset table.
 */
#include "display/widget_colors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace hmi {
namespace {

constexpr std::array<std::uint32_t, 20> kFillPalette = {
    0xffd88416u, 0xff3aa65au, 0xff3c3cd0u, 0xff2ca4e6u, 0xffc9a51bu, 0xff874a18u, 0xff24272bu,
    0xff707b86u, 0xffe6e9ecu, 0xff18d7f1u, 0xffa45582u, 0xffe09a31u, 0xff5abf38u, 0xff9850c8u,
    0xff9a641du, 0xff46505au, 0xff48362bu, 0xff626a70u, 0xfff4f4f4u, 0x00000000u};

// Returns the channel already moved back to its bit position. 0x80 with a delta of 0.25 gives
// 0.752, so 192; a NaN delta gives 0.
std::uint32_t ShiftChannel(std::uint32_t color, int shift, float delta) {
    const float level = static_cast<float>((color >> shift) & 0xffu) / 255.0f + delta;
    const float clamped = std::clamp(std::isnan(level) ? 0.0f : level, 0.0f, 1.0f);
    return static_cast<std::uint32_t>(std::lround(clamped * 255.0f)) << shift;
}

}  // namespace

std::uint32_t ShiftColor(std::uint32_t color, float delta) {
    return (color & 0xff000000u) | ShiftChannel(color, 0, delta) | ShiftChannel(color, 8, delta) |
           ShiftChannel(color, 16, delta);
}

std::uint32_t WidgetFillColor(const HmiWidget& widget) {
    if (widget.background_transparent) return 0x00000000u;
    if (widget.style == 0) return widget.background;
    // Style 0 has returned above, so the first entry serves negative styles, which clamp to 0.
    return kFillPalette[static_cast<std::size_t>(std::clamp(widget.style, 0, 19))];
}

}  // namespace hmi
