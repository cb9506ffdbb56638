/*
 * Converts SVG shape elements to the same segment lists that path data produces. ElementGeometry
 * picks a branch by element name, resolves the attributes it needs against the viewport and lets a
 * PathBuilder assemble the outline; path elements go to ParsePathData instead. An empty list means
 * there is nothing to draw, while nullopt arises only from path data that fails to parse. Callers
 * can ask IsGeometryElement beforehand whether a name belongs here.
 */
#include "display/svg/svg_shape_geometry.h"

#include <algorithm>
#include <array>

#include "model/storage/svg_numbers.h"

namespace hmi_svg {
namespace {

// The control-point distance of a quarter ellipse drawn as one cubic.
constexpr double kKappa = 0.5522847498307936;

// A missing or unreadable attribute counts as 0. Negative values pass through, since they are
// valid for positions; callers test sizes themselves.
double Length(const SvgElement& element, std::string_view name, const Viewport& viewport, PercentOf base) {
    const std::string* value = element.Attribute(name);
    if (!value) return 0.0;
    return ResolveLength(*value, viewport, base).value_or(0.0);
}

// Keeps "not given" apart from 0, so that one radius can stand in for the other. Negative and
// unreadable values count as not given.
std::optional<double> OptionalLength(const SvgElement& element, std::string_view name, const Viewport& viewport,
                                     PercentOf base) {
    const std::string* value = element.Attribute(name);
    if (!value) return std::nullopt;
    const auto length = ResolveLength(*value, viewport, base);
    if (!length || *length < 0.0) return std::nullopt;
    return length;
}

// Clockwise from the right-most point, as SVG draws circles and ellipses.
std::vector<PathSegment> EllipseSegments(double cx, double cy, double rx, double ry) {
    PathBuilder path;
    // Handle lengths for the quarter curves; a radius of 10 gives about 5.52.
    const double kx = rx * kKappa;
    const double ky = ry * kKappa;
    path.MoveTo({cx + rx, cy});
    // The first quarter goes towards larger y, which is downwards in SVG.
    path.CubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    path.CubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    path.CubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    // Ends exactly on the starting point, so the close adds no visible edge.
    path.CubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    path.Close();
    return path.Take();
}

std::vector<PathSegment> Rect(const SvgElement& element, const Viewport& viewport) {
    const double x = Length(element, "x", viewport, PercentOf::kWidth);
    const double y = Length(element, "y", viewport, PercentOf::kHeight);
    const double w = Length(element, "width", viewport, PercentOf::kWidth);
    const double h = Length(element, "height", viewport, PercentOf::kHeight);
    // A rectangle without area draws nothing, whatever its radii.
    if (w <= 0.0 || h <= 0.0) return {};
    auto rx = OptionalLength(element, "rx", viewport, PercentOf::kWidth);
    auto ry = OptionalLength(element, "ry", viewport, PercentOf::kHeight);
    // A single given radius serves both axes, already resolved, so a percentage keeps the base of
    // the attribute it came from. If neither is given both stay empty and the corners are square.
    if (!rx) rx = ry;
    if (!ry) ry = rx;
    // Limited only after the copy above, each to half its own side: width 100, height 20 and rx 30
    // give radii 30 and 10.
    const double rx_used = std::min(rx.value_or(0.0), w / 2.0);
    const double ry_used = std::min(ry.value_or(0.0), h / 2.0);
    PathBuilder path;
    // One zero radius is enough to make all four corners square.
    if (rx_used <= 0.0 || ry_used <= 0.0) {
        path.MoveTo({x, y});
        path.LineTo({x + w, y});
        path.LineTo({x + w, y + h});
        path.LineTo({x, y + h});
        path.Close();
        return path.Take();
    }
    const double kx = rx_used * kKappa;
    const double ky = ry_used * kKappa;
    const double right = x + w;
    const double bottom = y + h;
    // Starts just past the top left corner and runs clockwise, each edge stopping one radius short
    // of the corner that its curve then rounds. With radii at half a side, the edges on that side
    // shrink to zero length but are still emitted.
    path.MoveTo({x + rx_used, y});
    path.LineTo({right - rx_used, y});
    path.CubicTo({right - rx_used + kx, y}, {right, y + ry_used - ky}, {right, y + ry_used});
    path.LineTo({right, bottom - ry_used});
    path.CubicTo({right, bottom - ry_used + ky}, {right - rx_used + kx, bottom}, {right - rx_used, bottom});
    path.LineTo({x + rx_used, bottom});
    path.CubicTo({x + rx_used - kx, bottom}, {x, bottom - ry_used + ky}, {x, bottom - ry_used});
    path.LineTo({x, y + ry_used});
    path.CubicTo({x, y + ry_used - ky}, {x + rx_used - kx, y}, {x + rx_used, y});
    path.Close();
    return path.Take();
}

// The coordinate pairs of points; an odd number drops the last coordinate, as SVG renders up to
// the first error.
std::vector<PathSegment> Poly(const SvgElement& element, bool closed) {
    const std::string* text = element.Attribute("points");
    bool complete = true;
    // complete is filled in but not consulted, so the numbers that were read are drawn even if the
    // list broke off.
    const std::vector<double> numbers = text ? ParseNumberList(*text, complete) : std::vector<double>{};
    PathBuilder path;
    // Testing i + 1 skips an unpaired last number and copes with an empty list: "0,0 10,0 10"
    // yields two points.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        if (i == 0) {
            path.MoveTo({numbers[0], numbers[1]});
        } else {
            path.LineTo({numbers[i], numbers[i + 1]});
        }
    }
    if (closed && numbers.size() >= 2) path.Close();
    return path.Take();
}

// Keep in step with the branches of ElementGeometry; a name added only here would get an empty
// outline from its last line.
constexpr std::array<std::string_view, 7> kGeometryElements = {"path", "rect",     "circle", "ellipse",
                                                               "line", "polyline", "polygon"};

}  // namespace

bool IsGeometryElement(const SvgElement& element) {
    return std::find(kGeometryElements.begin(), kGeometryElements.end(), element.name) != kGeometryElements.end();
}

std::optional<std::vector<PathSegment>> ElementGeometry(const SvgElement& element, const Viewport& viewport) {
    const std::string& name = element.name;
    if (name == "path") {
        const std::string* data = element.Attribute("d");
        // A path without data is empty rather than an error.
        if (!data) return std::vector<PathSegment>{};
        return ParsePathData(*data);
    }
    if (name == "rect") return Rect(element, viewport);
    if (name == "circle" || name == "ellipse") {
        const double cx = Length(element, "cx", viewport, PercentOf::kWidth);
        const double cy = Length(element, "cy", viewport, PercentOf::kHeight);
        double rx = 0.0;
        double ry = 0.0;
        if (name == "circle") {
            // A percentage radius has no axis of its own, so it refers to the viewport's diagonal
            // measure.
            rx = ry = Length(element, "r", viewport, PercentOf::kDiagonal);
        } else {
            const auto given_x = OptionalLength(element, "rx", viewport, PercentOf::kWidth);
            const auto given_y = OptionalLength(element, "ry", viewport, PercentOf::kHeight);
            // Each radius falls back to the other, then to 0, which the test below turns into an
            // empty outline. With only rx="5" both are 5.
            rx = given_x.value_or(given_y.value_or(0.0));
            ry = given_y.value_or(given_x.value_or(0.0));
        }
        if (rx <= 0.0 || ry <= 0.0) return std::vector<PathSegment>{};
        return EllipseSegments(cx, cy, rx, ry);
    }
    if (name == "line") {
        PathBuilder path;
        // Missing coordinates are 0, and equal end points still give a move and a line.
        path.MoveTo(
            {Length(element, "x1", viewport, PercentOf::kWidth), Length(element, "y1", viewport, PercentOf::kHeight)});
        path.LineTo(
            {Length(element, "x2", viewport, PercentOf::kWidth), Length(element, "y2", viewport, PercentOf::kHeight)});
        return path.Take();
    }
    if (name == "polyline" || name == "polygon") return Poly(element, name == "polygon");
    return std::vector<PathSegment>{};
}

}  // namespace hmi_svg
