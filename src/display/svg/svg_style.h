#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "display/svg/svg_colors.h"
#include "display/svg/svg_document.h"

namespace hmi_svg {

// The size that percentages refer to: the root's view box, else its own size.
struct Viewport {
    double width = 0.0;
    double height = 0.0;

    double Diagonal() const;
};

enum class PercentOf { kWidth, kHeight, kDiagonal };

// A length in user units: a number with an optional unit (px, in, cm, mm, pt, pc, em, ex) or a
// percentage of the viewport; nullopt when malformed.
std::optional<double> ResolveLength(std::string_view text, const Viewport& viewport, PercentOf base);

enum class LineCap { kButt, kRound, kSquare };
enum class LineJoin { kMiter, kRound, kBevel, kOther };

// The computed presentation properties of one element, lengths resolved to user units. Every
// property inherits except opacity. Display and visibility cannot be set in a sanitised file.
struct ComputedStyle {
    Paint fill{Paint::Kind::kColor, {0, 0, 0, 255}};
    Paint stroke;
    double opacity = 1.0;
    double fill_opacity = 1.0;
    double stroke_opacity = 1.0;
    double stroke_width = 1.0;
    std::vector<double> dash_array;
    double dash_offset = 0.0;
    LineCap cap = LineCap::kButt;
    LineJoin join = LineJoin::kMiter;
    double miter_limit = 4.0;
    bool even_odd = false;
};

// The style of element given its parent's; an invalid value keeps the inherited one.
ComputedStyle ComputeStyle(const ComputedStyle& parent, const SvgElement& element, const Viewport& viewport);

}  // namespace hmi_svg
