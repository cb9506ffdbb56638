/*
 * Regroups the closed sub-paths of one filled element into outer rings that carry their holes.
 * Every sub-path is first measured into a Ring, then FindParents nests the rings by their boxes,
 * and GroupCompoundFill checks each nesting and collects the result. Whatever cannot be shown to
 * keep its look ends in RefuseConversion, which throws, so no partial grouping is returned.
 * Measuring and mesh checks use percentages of the document, while the returned paths keep their
 * document units.
 */
#include "display/svg/svg_compound_fill.h"

#include <algorithm>
#include <cstddef>

#include "display/geometry/path_mesh.h"
#include "display/svg/svg_conversion_refusal.h"

namespace hmi_svg {
namespace {

constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

// The box is in document units and widened for the stroke, whereas percent and signed_area are in
// percentages of the document. The parent is an index into the same vector, so the rings must not
// be reordered once it is set.
struct Ring {
    HmiCustomPath percent;
    PathBounds box;
    double signed_area = 0.0;
    std::size_t parent = kNoParent;
};

// A shared edge does not count as inside, so of two equal boxes neither contains the other and
// FindParents refuses them.
bool StrictlyInside(const PathBounds& inner, const PathBounds& outer) {
    return outer.left < inner.left && outer.top < inner.top && outer.right > inner.right && outer.bottom > inner.bottom;
}

bool StrictlyApart(const PathBounds& a, const PathBounds& b) {
    return a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top;
}

// Scales each axis by its own document side: x = 50 in a document 200 wide becomes 25. Control
// points are scaled along with the points so that curves keep their course.
HmiCustomPath ToDocumentPercent(const HmiCustomPath& path, DocumentSize document) {
    HmiCustomPath percent = path;
    const auto scale_x = [&](float x) { return static_cast<float>(x * 100.0 / document.width); };
    const auto scale_y = [&](float y) { return static_cast<float>(y * 100.0 / document.height); };
    for (auto& point : percent.points) point = {scale_x(point.x), scale_y(point.y)};
    for (auto& curve : percent.curves) {
        curve.x1 = scale_x(curve.x1);
        curve.y1 = scale_y(curve.y1);
        curve.x2 = scale_x(curve.x2);
        curve.y2 = scale_y(curve.y2);
    }
    return percent;
}

// Shoelace sum over the flattened ring, not halved, so its size is twice the area. Callers need
// only the sign, which tells the direction the ring runs in.
double SignedArea(const HmiCustomPath& percent) {
    const auto ring = hmi::FlattenPathRing(percent);
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % ring.size()];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return sum;
}

Ring MeasureRing(const HmiCustomPath& path, DocumentSize document, double stroke_width) {
    if (!path.closed) RefuseConversion("复合开放路径的隐式填充需保留SVG");
    Ring ring;
    ring.box = OutlineBounds(path);
    const double grow = 4.0 * stroke_width;
    // Widening by four stroke widths on every side makes stroked neighbours need a clear gap: with
    // a stroke of 2, each box grows by 8.
    ring.box = {ring.box.left - grow, ring.box.top - grow, ring.box.right + grow, ring.box.bottom + grow};
    ring.percent = ToDocumentPercent(path, document);
    if (!ring.percent.IsValid()) RefuseConversion("复合路径控制点超出视口");
    ring.signed_area = SignedArea(ring.percent);
    return ring;
}

// Each ring's parent is the tightest ring whose box strictly contains its own; boxes that
// neither nest nor stand apart overlap or touch.
void FindParents(std::vector<Ring>& rings) {
    for (std::size_t k = 0; k < rings.size(); ++k) {
        for (std::size_t l = 0; l < rings.size(); ++l) {
            if (l == k) continue;
            if (StrictlyInside(rings[k].box, rings[l].box)) {
                const std::size_t parent = rings[k].parent;
                // Takes a new container only when it lies inside the present one. With A around B
                // around C, C may get A first and then moves to B, in whichever order they come.
                if (parent == kNoParent || StrictlyInside(rings[l].box, rings[parent].box)) rings[k].parent = l;
            } else if (!StrictlyInside(rings[l].box, rings[k].box) && !StrictlyApart(rings[k].box, rings[l].box)) {
                RefuseConversion("相交或相切的复合填充需保留SVG");
            }
        }
    }
}

std::size_t Depth(const std::vector<Ring>& rings, std::size_t k) {
    std::size_t depth = 0;
    for (std::size_t at = rings[k].parent; at != kNoParent; at = rings[at].parent) {
        // A chain of parents can have at most one step fewer than there are rings; a longer one
        // would be a cycle, and the walk would not end.
        if (++depth >= rings.size()) RefuseConversion("无效的轮廓包含关系");
    }
    return depth;
}

}  // namespace

// Needs at least one point, from which the box starts. Control points are included, so the box can
// be larger than the curve that is drawn.
PathBounds OutlineBounds(const HmiCustomPath& path) {
    PathBounds box{path.points[0].x, path.points[0].y, path.points[0].x, path.points[0].y};
    const auto include = [&box](double x, double y) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
    };
    for (std::size_t i = 0; i < path.points.size(); ++i) {
        include(path.points[i].x, path.points[i].y);
        if (path.IsSegmentCurved(i)) {
            include(path.curves[i].x1, path.curves[i].y1);
            include(path.curves[i].x2, path.curves[i].y2);
        }
    }
    return box;
}

std::vector<HmiCustomPath> GroupCompoundFill(const std::vector<HmiCustomPath>& sub_paths, DocumentSize document,
                                             double stroke_width, bool stroked, bool even_odd) {
    std::vector<Ring> rings;
    rings.reserve(sub_paths.size());
    for (const auto& path : sub_paths) rings.push_back(MeasureRing(path, document, stroke_width));
    FindParents(rings);
    std::vector<std::size_t> depths(rings.size(), 0);
    for (std::size_t k = 0; k < rings.size(); ++k) {
        if (rings[k].parent == kNoParent) continue;
        if (stroked) RefuseConversion("带描边的复合孔洞暂需保留SVG");
        HmiCustomPath nested = rings[rings[k].parent].percent;
        nested.holes = {rings[k].percent};
        // Nested boxes do not prove nested outlines: a small ring in the notch of an L has its box
        // inside the L's box but lies outside the shape. The mesh of this one pair settles it.
        if (!hmi::BuildPathMesh(nested).valid) RefuseConversion("嵌套轮廓相交、相切或未真正包含");
        // Under the nonzero rule a ring cuts a hole only when it runs against its parent. Areas of
        // 200 and -50 give a negative product and pass; 200 and 50 are refused, as is an area of
        // zero. Even-odd ignores direction.
        if (!even_odd && rings[k].signed_area * rings[rings[k].parent].signed_area >= 0.0) {
            RefuseConversion("同向非零填充内部环不是孔洞，需保留SVG");
        }
        depths[k] = Depth(rings, k);
    }
    std::vector<HmiCustomPath> grouped;
    for (std::size_t k = 0; k < rings.size(); ++k) {
        // Odd depths are holes and are added to their parent below. An island in a hole has depth
        // 2, so it starts a path of its own.
        if (depths[k] % 2 != 0) continue;
        HmiCustomPath outer = sub_paths[k];
        for (std::size_t hole = 0; hole < rings.size(); ++hole) {
            if (rings[hole].parent == k) outer.holes.push_back(sub_paths[hole]);
        }
        if (outer.holes.size() > HmiCustomPath::kMaxHoles) RefuseConversion("超过8个孔洞");
        grouped.push_back(std::move(outer));
    }
    return grouped;
}

}  // namespace hmi_svg
