#pragma once

#include <optional>
#include <string_view>

namespace hmi_svg {

struct SvgPoint {
    double x = 0.0;
    double y = 0.0;
};

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

    SvgPoint Map(SvgPoint p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // This transform applied after inner.
    Affine Then(const Affine& inner) const;
};

// A transform list (matrix, translate, scale, rotate, skewX, skewY); nullopt when malformed.
std::optional<Affine> ParseTransform(std::string_view text);

// Maps a view box onto a viewport of width x height at the origin by preserveAspectRatio;
// nullopt when the attribute is malformed.
std::optional<Affine> ViewBoxTransform(double box_x, double box_y, double box_width, double box_height,
                                       std::string_view preserve_aspect_ratio, double width, double height);

}  // namespace hmi_svg
