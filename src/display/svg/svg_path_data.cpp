/*
 * Turns path text into a flat list of absolute move, line, cubic and close segments. ParsePathData
 * takes commands and arguments from a PathReader one at a time, resolves relative coordinates and
 * feeds a PathBuilder, whose segment list is handed over at the end. The builder tracks the
 * current point and the sub-path's start, so a command has to reach it before the next one's
 * relative coordinates are worked out. The parser itself remembers the last control point for the
 * smooth curve commands.
 */
#include "display/svg/svg_path_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "model/storage/svg_numbers.h"

namespace hmi_svg {
namespace {

SvgPoint Lerp(SvgPoint a, SvgPoint b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// A reader over the path text that knows the separators and the one-character arc flags.
class PathReader {
public:
    explicit PathReader(std::string_view text) : text_(text) {}

    void SkipSpace() {
        while (at_ < text_.size() && IsSvgSpace(text_[at_])) ++at_;
    }
    void SkipCommaSpace() {
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == ',') {
            ++at_;
            SkipSpace();
        }
    }
    bool AtEnd() const { return at_ >= text_.size(); }
    char Peek() const { return text_[at_]; }
    // Moves on without a bounds check; the parse loop tests AtEnd first.
    char Take() { return text_[at_++]; }
    // Letters, e included, do not start a number, so whatever fails this test is read as a command
    // letter.
    bool NumberFollows() const {
        if (AtEnd()) return false;
        const char c = text_[at_];
        return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
    }
    std::optional<double> Number() {
        std::size_t used = 0;
        const double value = ParseLeadingNumber(text_.substr(at_), used);
        if (used == 0) return std::nullopt;
        at_ += used;
        SkipCommaSpace();
        return value;
    }
    // Reads exactly one character, because arc flags may be written without separators: in "a1 1 0
    // 0110 5" the run 0110 is flag 0, flag 1 and then the number 10.
    std::optional<bool> Flag() {
        if (AtEnd() || (text_[at_] != '0' && text_[at_] != '1')) return std::nullopt;
        const bool flag = text_[at_++] == '1';
        SkipCommaSpace();
        return flag;
    }

private:
    // A view, not a copy: the text has to outlive the reader.
    std::string_view text_;
    std::size_t at_ = 0;
};

// Zero stands for a letter with no arguments; ParsePathData handles Z before asking, so there it
// means an unknown command.
int ArgumentCount(char command) {
    switch (command) {
    case 'M':
    case 'L':
    case 'T': return 2;
    case 'H':
    case 'V': return 1;
    case 'C': return 6;
    case 'S':
    case 'Q': return 4;
    case 'A': return 7;
    default: return 0;
    }
}

}  // namespace

// "M0 0 L5 0 Z L3 3" becomes move, line, close, move to 0,0, line to 3,3: the extra move keeps the
// new line out of the closed outline.
void PathBuilder::ReopenAfterClose() {
    if (closed_) MoveTo(start_);
}

void PathBuilder::MoveTo(SvgPoint p) {
    segments_.push_back({PathSegment::Kind::kMove, {}, {}, p});
    current_ = start_ = p;
    closed_ = false;
}

void PathBuilder::LineTo(SvgPoint p) {
    ReopenAfterClose();
    segments_.push_back({PathSegment::Kind::kLine, {}, {}, p});
    current_ = p;
}

void PathBuilder::CubicTo(SvgPoint c1, SvgPoint c2, SvgPoint p) {
    ReopenAfterClose();
    segments_.push_back({PathSegment::Kind::kCubic, c1, c2, p});
    current_ = p;
}

// Raises the quadratic to an equal cubic, each control point two thirds of the way from an end to
// q. From 0,0 with q 3,3 to 6,0 the controls are 2,2 and 4,2. After a close, current_ is already
// the start point, so reading it before CubicTo reopens is correct.
void PathBuilder::QuadTo(SvgPoint q, SvgPoint p) { CubicTo(Lerp(current_, q, 2.0 / 3.0), Lerp(p, q, 2.0 / 3.0), p); }

// The endpoint arc of the SVG implementation notes, centred, then cut into pieces of at most a
// quarter turn, each one cubic.
void PathBuilder::ArcTo(double rx, double ry, double rotation_degrees, bool large_arc, bool sweep, SvgPoint p) {
    const SvgPoint p0 = current_;
    // Equal end points draw nothing; they would also make the denominator below zero.
    if (p0.x == p.x && p0.y == p.y) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // A flat ellipse degenerates to a straight line, which keeps zero radii out of the divisions
    // below.
    if (rx == 0.0 || ry == 0.0) {
        LineTo(p);
        return;
    }
    const double phi = rotation_degrees * std::numbers::pi / 180.0;
    const double cos_phi = std::cos(phi);
    const double sin_phi = std::sin(phi);
    const double dx = (p0.x - p.x) / 2.0;
    const double dy = (p0.y - p.y) / 2.0;
    // Half the chord, turned into the ellipse's own axes with the chord's midpoint as origin.
    const double x1 = cos_phi * dx + sin_phi * dy;
    const double y1 = -sin_phi * dx + cos_phi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too short to span the chord grow until they just reach. Radius 1 from 0,0 to 4,0 gives
    // lambda 4, so the radius becomes 2 and the centre falls at 2,0.
    if (lambda > 1.0) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After that growth the numerator is about zero, and rounding may leave it slightly negative,
    // which the root must not see.
    double factor = std::sqrt(std::max(0.0, numerator / denominator));
    // Two ellipses of these radii pass through both points; the sign picks the centre that suits
    // the two flags.
    if (large_arc == sweep) factor = -factor;
    const double cx1 = factor * rx * y1 / ry;
    const double cy1 = -factor * ry * x1 / rx;
    const double cx = cos_phi * cx1 - sin_phi * cy1 + (p0.x + p.x) / 2.0;
    const double cy = sin_phi * cx1 + cos_phi * cy1 + (p0.y + p.y) / 2.0;
    // Signed angle from u to v, between minus and plus half a turn.
    const auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1.0, 0.0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // The angle alone gives the shorter way round; a full turn is added or taken off when sweep
    // asks for the other direction, so -90 degrees with sweep set becomes 270.
    if (!sweep && delta > 0) delta -= 2.0 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2.0 * std::numbers::pi;
    // The small subtraction stops rounding from adding a piece: a half turn that comes out a hair
    // above 2 still gives two.
    const int pieces = static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2.0) - 1e-9));
    const double step = delta / std::max(pieces, 1);
    // Handle length for a cubic over this angle, about 0.5523 for a quarter turn. It takes the
    // sign of step, so arcs against the sweep direction need no separate case.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    const auto on_ellipse = [&](double t) {
        return SvgPoint{cx + rx * cos_phi * std::cos(t) - ry * sin_phi * std::sin(t),
                        cy + rx * sin_phi * std::cos(t) + ry * cos_phi * std::sin(t)};
    };
    const auto derivative = [&](double t) {
        return SvgPoint{-rx * cos_phi * std::sin(t) - ry * sin_phi * std::cos(t),
                        -rx * sin_phi * std::sin(t) + ry * cos_phi * std::cos(t)};
    };
    double t = theta1;
    for (int i = 0; i < pieces; ++i) {
        const double next = t + step;
        const SvgPoint a = on_ellipse(t);
        const SvgPoint da = derivative(t);
        // The last piece ends on p itself, so rounding in the angles does not shift the current
        // point.
        const SvgPoint b = i + 1 == pieces ? p : on_ellipse(next);
        const SvgPoint db = derivative(next);
        CubicTo({a.x + k * da.x, a.y + k * da.y}, {b.x - k * db.x, b.y - k * db.y}, b);
        t = next;
    }
}

void PathBuilder::Close() {
    // A second close in a row, or one with nothing before it, adds no segment.
    if (segments_.empty() || closed_) return;
    segments_.push_back({PathSegment::Kind::kClose, {}, {}, start_});
    current_ = start_;
    closed_ = true;
}

std::optional<std::vector<PathSegment>> ParsePathData(std::string_view data) {
    PathReader reader(data);
    PathBuilder builder;
    reader.SkipSpace();
    if (reader.AtEnd()) return builder.Take();
    char command = 0;
    SvgPoint last_control;
    char previous = 0;
    while (!reader.AtEnd()) {
        if (!reader.NumberFollows()) {
            command = reader.Take();
            reader.SkipSpace();
        } else if (command == 'M' || command == 'm') {
            command = command == 'M' ? 'L' : 'l';  // coordinates after a move are line segments
        } else if (command == 0 || command == 'Z' || command == 'z') {
            // No command to repeat: the text begins with a number, or one follows a close.
            return std::nullopt;
        }
        if (previous == 0 && command != 'M' && command != 'm') return std::nullopt;
        const bool relative = std::islower(static_cast<unsigned char>(command)) != 0;
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        if (upper == 'Z') {
            builder.Close();
            previous = upper;
            continue;
        }
        const int count = ArgumentCount(upper);
        if (count == 0) return std::nullopt;
        // Seven is the longest argument list, the arc's.
        double v[7];
        for (int i = 0; i < count; ++i) {
            std::optional<double> value;
            if (upper == 'A' && (i == 3 || i == 4)) {
                const auto flag = reader.Flag();
                if (flag) value = *flag ? 1.0 : 0.0;
            } else {
                value = reader.Number();
            }
            if (!value) return std::nullopt;
            v[i] = *value;
        }
        // Copied before the builder moves, so point() still gives the same answer when called
        // after a segment was added.
        const SvgPoint origin = relative ? builder.current() : SvgPoint{};
        const auto point = [&](int i) { return SvgPoint{origin.x + v[i], origin.y + v[i + 1]}; };
        const SvgPoint current = builder.current();
        const bool cubic_before = previous == 'C' || previous == 'S';
        const bool quad_before = previous == 'Q' || previous == 'T';
        // The last control point mirrored through the current point: control 2,2 and current 4,0
        // give 6,-2. It has meaning only if the previous command was a curve of the same family,
        // hence the two tests above.
        const SvgPoint reflected{2 * current.x - last_control.x, 2 * current.y - last_control.y};
        switch (upper) {
        case 'M': builder.MoveTo(point(0)); break;
        case 'L': builder.LineTo(point(0)); break;
        case 'H': builder.LineTo({relative ? current.x + v[0] : v[0], current.y}); break;
        case 'V': builder.LineTo({current.x, relative ? current.y + v[0] : v[0]}); break;
        case 'C':
            builder.CubicTo(point(0), point(2), point(4));
            last_control = point(2);
            break;
        case 'S': {
            const SvgPoint c1 = cubic_before ? reflected : current;
            last_control = point(0);
            builder.CubicTo(c1, point(0), point(2));
            break;
        }
        case 'Q':
            last_control = point(0);
            builder.QuadTo(point(0), point(2));
            break;
        case 'T':
            // Stored even when it is just the current point, since a following T mirrors this
            // implied control in turn.
            last_control = quad_before ? reflected : current;
            builder.QuadTo(last_control, point(0));
            break;
        case 'A': builder.ArcTo(v[0], v[1], v[2], v[3] != 0.0, v[4] != 0.0, point(5)); break;
        }
        previous = upper;
    }
    return builder.Take();
}

}  // namespace hmi_svg
