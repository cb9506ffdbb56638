#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "display/svg/svg_transform.h"

namespace hmi_svg {

// One piece of outline in user space; quadratic curves and arcs arrive as cubic segments.
struct PathSegment {
    enum class Kind { kMove, kLine, kCubic, kClose };
    Kind kind = Kind::kMove;
    SvgPoint c1;
    SvgPoint c2;
    SvgPoint p;
};

// Builds segments with SVG's current-point rules: a drawing command after a close starts a new
// sub-path at the closed one's start.
class PathBuilder {
public:
    void MoveTo(SvgPoint p);
    void LineTo(SvgPoint p);
    void CubicTo(SvgPoint c1, SvgPoint c2, SvgPoint p);
    void QuadTo(SvgPoint q, SvgPoint p);
    void ArcTo(double rx, double ry, double rotation_degrees, bool large_arc, bool sweep, SvgPoint p);
    void Close();

    SvgPoint current() const { return current_; }
    std::vector<PathSegment> Take() { return std::move(segments_); }

private:
    void ReopenAfterClose();

    std::vector<PathSegment> segments_;
    SvgPoint current_;
    SvgPoint start_;
    bool closed_ = false;
};

// Path data by the SVG grammar, every command absolute and relative; nullopt at the first error.
std::optional<std::vector<PathSegment>> ParsePathData(std::string_view data);

}  // namespace hmi_svg
