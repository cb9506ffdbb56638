/*
 * Resolves presentation attributes into a ComputedStyle whose lengths are plain user units.
 * ComputeStyle starts from the parent's values and overwrites a property only when its text
 * parses, so the parsers report bad input as nullopt and Apply leaves the target alone. Lengths,
 * including dash entries, go through ResolveLength, which needs the viewport for percentages. No
 * state is kept between calls.
 */
#include "display/svg/svg_style.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/storage/svg_numbers.h"

namespace hmi_svg {
namespace {

// em and ex are resolved against this constant; ComputeStyle reads no font size.
constexpr double kFontSize = 16.0;  // the initial font size, medium

// User units per unit, at 96 to the inch: 12pt gives 12 * 4/3 = 16. Names are matched in lower
// case only.
std::optional<double> UnitFactor(std::string_view unit) {
    if (unit.empty() || unit == "px") return 1.0;
    if (unit == "in") return 96.0;
    if (unit == "cm") return 96.0 / 2.54;
    if (unit == "mm") return 96.0 / 25.4;
    if (unit == "pt") return 4.0 / 3.0;
    if (unit == "pc") return 16.0;
    if (unit == "em") return kFontSize;
    if (unit == "ex") return kFontSize / 2.0;
    return std::nullopt;
}

// A number or a percentage, clamped to 0..1.
std::optional<double> ParseOpacity(std::string_view text) {
    text = TrimSvgSpace(text);
    std::size_t used = 0;
    double value = ParseLeadingNumber(text, used);
    if (used == 0) return std::nullopt;
    const std::string_view rest = text.substr(used);
    // The percent sign must follow the number directly and end the text. 50% gives 0.5, while 50 %
    // and 0.5x are rejected.
    if (rest == "%") {
        value /= 100.0;
    } else if (!rest.empty()) {
        return std::nullopt;
    }
    return std::clamp(value, 0.0, 1.0);
}

std::optional<std::vector<double>> ParseDashArray(std::string_view text, const Viewport& viewport) {
    text = TrimSvgSpace(text);
    std::vector<double> dashes;
    // An empty list is a valid result and replaces inherited dashes, unlike nullopt, which keeps
    // them.
    if (text == "none") return dashes;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != ',' && !IsSvgSpace(text[end])) {
            ++end;
        }
        // Empty stretches between separators are skipped, so "5, 3" gives two entries although the
        // comma is followed by a space.
        if (end > at) {
            const auto length = ResolveLength(text.substr(at, end - at), viewport, PercentOf::kDiagonal);
            // One malformed or negative entry invalidates the whole list.
            if (!length || *length < 0.0) return std::nullopt;
            dashes.push_back(*length);
        }
        at = end + 1;
    }
    if (dashes.empty()) return std::nullopt;
    return dashes;
}

template <typename Value>
void Apply(Value& target, const std::optional<Value>& parsed) {
    if (parsed) target = *parsed;
}

}  // namespace

// Root mean square of the sides, SVG's reference for lengths that belong to neither axis. For 300
// by 400 it is about 353.6, and for a square it equals the side.
double Viewport::Diagonal() const { return std::sqrt((width * width + height * height) / 2.0); }

std::optional<double> ResolveLength(std::string_view text, const Viewport& viewport, PercentOf base) {
    text = TrimSvgSpace(text);
    std::size_t used = 0;
    const double value = ParseLeadingNumber(text, used);
    // Text that does not begin with a number is malformed, even if a valid unit follows.
    if (used == 0) return std::nullopt;
    const std::string_view unit = text.substr(used);
    if (unit == "%") {
        const double reference = base == PercentOf::kWidth    ? viewport.width
                                 : base == PercentOf::kHeight ? viewport.height
                                                              : viewport.Diagonal();
        return value / 100.0 * reference;
    }
    const auto factor = UnitFactor(unit);
    if (!factor) return std::nullopt;
    // The sign is kept, as offsets may be negative; callers that need a non-negative length check
    // for themselves.
    return value * *factor;
}

ComputedStyle ComputeStyle(const ComputedStyle& parent, const SvgElement& element, const Viewport& viewport) {
    ComputedStyle style = parent;
    // Opacity applies to an element as a whole and must not pass down, so the copied value is
    // reset before the attributes are read.
    style.opacity = 1.0;
    for (const auto& [name, raw] : element.attributes) {
        const std::string_view value = TrimSvgSpace(raw);
        if (value == "inherit") continue;
        if (name == "fill") {
            Apply(style.fill, ParsePaint(value));
        } else if (name == "stroke") {
            Apply(style.stroke, ParsePaint(value));
        } else if (name == "opacity") {
            Apply(style.opacity, ParseOpacity(value));
        } else if (name == "fill-opacity") {
            Apply(style.fill_opacity, ParseOpacity(value));
        } else if (name == "stroke-opacity") {
            Apply(style.stroke_opacity, ParseOpacity(value));
        } else if (name == "stroke-width") {
            const auto width = ResolveLength(value, viewport, PercentOf::kDiagonal);
            // Zero is accepted, but a negative width is invalid and keeps the inherited one.
            if (width && *width >= 0.0) style.stroke_width = *width;
        } else if (name == "stroke-dasharray") {
            Apply(style.dash_array, ParseDashArray(value, viewport));
        } else if (name == "stroke-dashoffset") {
            Apply(style.dash_offset, ResolveLength(value, viewport, PercentOf::kDiagonal));
        } else if (name == "stroke-linecap") {
            // An unknown keyword matches none of the tests and leaves the inherited cap in place;
            // the join and fill rule below behave the same way.
            if (value == "butt") style.cap = LineCap::kButt;
            if (value == "round") style.cap = LineCap::kRound;
            if (value == "square") style.cap = LineCap::kSquare;
        } else if (name == "stroke-linejoin") {
            if (value == "miter") style.join = LineJoin::kMiter;
            if (value == "round") style.join = LineJoin::kRound;
            if (value == "bevel") style.join = LineJoin::kBevel;
            // Recorded as a join of its own so that a conversion can refuse it. If it were
            // ignored, an inherited miter would stay and the shape would pass as an ordinary one.
            if (value == "arcs" || value == "miter-clip") style.join = LineJoin::kOther;
        } else if (name == "stroke-miterlimit") {
            std::size_t used = 0;
            const double limit = ParseLeadingNumber(value, used);
            // The number must fill the whole value, and limits below 1 are invalid in SVG.
            if (used == value.size() && used > 0 && limit >= 1.0) style.miter_limit = limit;
        } else if (name == "fill-rule") {
            if (value == "nonzero") style.even_odd = false;
            if (value == "evenodd") style.even_odd = true;
        }
    }
    return style;
}

}  // namespace hmi_svg
