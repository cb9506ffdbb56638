#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hmi_svg {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

// A fill or stroke: nothing, a solid colour, or a reference to a paint server (a gradient).
struct Paint {
    enum class Kind { kNone, kColor, kReference };
    Kind kind = Kind::kNone;
    Rgba color;
};

// A CSS colour: a name, #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba(), hsl(), hsla(),
// currentColor or transparent; nullopt when the text is none of these.
std::optional<Rgba> ParseColor(std::string_view text);

// A fill or stroke value; nullopt when it is invalid (the property then keeps its inherited value).
std::optional<Paint> ParsePaint(std::string_view text);

}  // namespace hmi_svg
