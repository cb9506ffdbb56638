/*
 * Converts SVG text into a flat list of native shapes and gives up on the whole drawing as soon as
 * one element could not be reproduced. ConvertEditable sanitises and parses the text, measures the
 * root, then lets Converter walk the tree, handing computed style and accumulated transform down
 * to the children. Each geometry element has its paint checked, its outline split into sub-paths
 * in document units, and the resulting paths boxed and appended to one shared artwork, which Take
 * moves out at the end. Refusals go through RefuseConversion, and the code after each call relies
 * on it not returning.
 */
#include "display/svg/svg_shapes.h"

#include <algorithm>
#include <cmath>

#include "display/geometry/path_mesh.h"
#include "display/svg/svg_compound_fill.h"
#include "display/svg/svg_conversion_refusal.h"
#include "display/svg/svg_document.h"
#include "display/svg/svg_shape_geometry.h"
#include "display/svg/svg_style.h"
#include "model/storage/svg_numbers.h"
#include "model/storage/svg_sanitize.h"

namespace hmi_svg {
namespace {

constexpr double kMaxDocumentSide = 4096.0;
// Slack in document units for rounding in the transforms: on a document 100 wide, a right edge at
// 100.0005 still counts as inside.
constexpr double kBoundsTolerance = 0.001;
constexpr double kMaxCoordinate = 1000000.0;
// Tested while points are still being added, so 128 nodes plus a closing point that repeats the
// first one, which Finish drops, still pass.
constexpr std::size_t kMaxSubPathPoints = 129;
constexpr std::size_t kMaxSubPaths = 128;
constexpr std::size_t kMaxShapes = 128;
constexpr std::size_t kMaxDashes = 16;

// Two coordinate spaces meet here: size is the output in document units, viewport is what
// percentages in the drawing refer to, and root maps the second onto the first when there is a
// view box.
struct Document {
    DocumentSize size;
    Viewport viewport;
    Affine root;
};

// Anything but four numbers with a positive width and height counts as no view box at all.
// ViewBoxTransform divides by both sides, so a zero must not get past this point.
std::optional<std::vector<double>> ParseViewBox(const std::string* text) {
    if (!text) return std::nullopt;
    bool complete = true;
    std::vector<double> numbers = ParseNumberList(*text, complete);
    if (!complete || numbers.size() != 4 || numbers[2] <= 0.0 || numbers[3] <= 0.0) return std::nullopt;
    return numbers;
}

// An absolute width or height of the root; a percentage or a missing value leaves the size to
// the view box.
std::optional<double> AbsoluteSide(const SvgElement& root, std::string_view name) {
    const std::string* text = root.Attribute(name);
    if (!text || text->find('%') != std::string::npos) return std::nullopt;
    // Percentages have already been turned away, so the empty viewport is never used as a
    // reference.
    return ResolveLength(*text, Viewport{}, PercentOf::kWidth);
}

Document MeasureDocument(const SvgElement& root) {
    Document document;
    const auto view_box = ParseViewBox(root.Attribute("viewBox"));
    const auto width = AbsoluteSide(root, "width");
    const auto height = AbsoluteSide(root, "height");
    // Both sides are needed for the explicit size to count. With width="200" alone and a 24 by 24
    // view box, the document is 24 by 24.
    if (width && height) {
        document.size = {*width, *height};
    } else if (view_box) {
        document.size = {(*view_box)[2], (*view_box)[3]};
    }
    const auto usable = [](double side) { return std::isfinite(side) && side > 0.0 && side <= kMaxDocumentSide; };
    // Also catches a root that gives neither a usable pair of sides nor a view box.
    if (!usable(document.size.width) || !usable(document.size.height)) {
        RefuseConversion("视口尺寸无效或超过4096");
    }
    document.viewport = {document.size.width, document.size.height};
    // From here on percentages refer to the view box, while size keeps the output dimensions that
    // the mapping scales to.
    if (view_box) {
        document.viewport = {(*view_box)[2], (*view_box)[3]};
        const std::string* aspect = root.Attribute("preserveAspectRatio");
        const auto mapping = ViewBoxTransform((*view_box)[0], (*view_box)[1], (*view_box)[2], (*view_box)[3],
                                              aspect ? *aspect : "", document.size.width, document.size.height);
        if (!mapping) RefuseConversion("图形解析失败");
        document.root = *mapping;
    }
    return document;
}

// Red goes in the low byte and alpha in the high one, so opaque red gives 0xFF0000FF. A paint that
// is not a solid colour gives 0.
std::uint32_t PackColor(const Paint& paint, double opacity) {
    if (paint.kind != Paint::Kind::kColor) return 0;
    const double factor = std::clamp(opacity, 0.0, 1.0);
    // The cast truncates: alpha 255 at opacity 0.5 becomes 127.
    const auto alpha = static_cast<std::uint32_t>(paint.color.a * factor);
    return paint.color.r | (paint.color.g << 8) | (paint.color.b << 16) | (alpha << 24);
}

bool PaintVisible(const Paint& paint, double opacity) {
    return paint.kind == Paint::Kind::kColor && paint.color.a > 0 && opacity > 0.0;
}

// The box may touch the document's edge but not cross it, because a native shape has no viewport
// to clip it. grow widens the box on all four sides first.
bool Within(const PathBounds& box, const DocumentSize& document, double grow) {
    return box.left - grow >= -kBoundsTolerance && box.top - grow >= -kBoundsTolerance &&
           box.right + grow <= document.width + kBoundsTolerance &&
           box.bottom + grow <= document.height + kBoundsTolerance;
}

// The extremes of one cubic coordinate between its end points: where the derivative is zero.
void IncludeCubicExtremes(double p0, double p1, double p2, double p3, double& low, double& high) {
    // Coefficients of the derivative divided by 3, written as a*t*t + b*t + c. The division leaves
    // the roots where they are.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    double roots[2];
    int count = 0;
    // Without a quadratic term the derivative is a line with at most one root. For 0, 10, 10, 0
    // this gives a = 0, b = -20, c = 10, so t = 0.5 and the curve peaks at 7.5, not at the control
    // value 10.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) roots[count++] = -c / b;
    } else {
        const double discriminant = b * b - 4 * a * c;
        // With no real root the coordinate runs one way only, and the end points added by the
        // caller are its extremes.
        if (discriminant >= 0) {
            roots[count++] = (-b + std::sqrt(discriminant)) / (2 * a);
            roots[count++] = (-b - std::sqrt(discriminant)) / (2 * a);
        }
    }
    for (int i = 0; i < count; ++i) {
        const double t = roots[i];
        if (!(t > 0.0 && t < 1.0)) continue;
        const double u = 1 - t;
        const double value = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
        low = std::min(low, value);
        high = std::max(high, value);
    }
}

// The painted box: the outline's own extent (curves at their extremes, not their control
// points) grown by half a visible stroke, mapped through the element's transform.
PathBounds PaintedBounds(const std::vector<PathSegment>& segments, const Affine& transform, double half_stroke) {
    // Starting from inverted infinities lets the first point set all four sides. The caller has
    // already refused empty geometry, so at least one segment is seen.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    SvgPoint current;
    for (const auto& segment : segments) {
        if (segment.kind == PathSegment::Kind::kCubic) {
            IncludeCubicExtremes(current.x, segment.c1.x, segment.c2.x, segment.p.x, left, right);
            IncludeCubicExtremes(current.y, segment.c1.y, segment.c2.y, segment.p.y, top, bottom);
        }
        left = std::min(left, segment.p.x);
        top = std::min(top, segment.p.y);
        right = std::max(right, segment.p.x);
        bottom = std::max(bottom, segment.p.y);
        current = segment.p;
    }
    PathBounds mapped{INFINITY, INFINITY, -INFINITY, -INFINITY};
    // All four corners are mapped because a rotation can make any of them the outermost. The
    // result may be larger than the real outline: a circle of radius 10 turned by 45 degrees gets
    // a box about 28.3 wide instead of 20, which errs towards refusing.
    for (const SvgPoint corner :
         {SvgPoint{left - half_stroke, top - half_stroke}, SvgPoint{right + half_stroke, top - half_stroke},
          SvgPoint{left - half_stroke, bottom + half_stroke}, SvgPoint{right + half_stroke, bottom + half_stroke}}) {
        const SvgPoint p = transform.Map(corner);
        mapped.left = std::min(mapped.left, p.x);
        mapped.top = std::min(mapped.top, p.y);
        mapped.right = std::max(mapped.right, p.x);
        mapped.bottom = std::max(mapped.bottom, p.y);
    }
    return mapped;
}

// Splits the outline into sub-paths in document units, one curve record per point.
class SubPathCollector {
public:
    explicit SubPathCollector(const Affine& transform) : transform_(transform) {}

    // Keeps points and curves the same length. The record at index i describes the segment that
    // leaves point i, so each new point brings a blank record that a following cubic may fill in.
    std::vector<HmiCustomPath> Collect(const std::vector<PathSegment>& segments) {
        for (const auto& segment : segments) {
            switch (segment.kind) {
            case PathSegment::Kind::kMove:
                Finish();
                current_.points.push_back(Map(segment.p));
                current_.curves.emplace_back();
                break;
            case PathSegment::Kind::kLine:
                current_.points.push_back(Map(segment.p));
                current_.curves.emplace_back();
                break;
            case PathSegment::Kind::kCubic: {
                // The control points are stored on the previous point's record, so back() needs
                // one to exist.
                if (current_.points.empty()) RefuseConversion("曲线缺少起点");
                const HmiPathPoint c1 = Map(segment.c1);
                const HmiPathPoint c2 = Map(segment.c2);
                current_.curves.back() = {true, c1.x, c1.y, c2.x, c2.y};
                current_.points.push_back(Map(segment.p));
                current_.curves.emplace_back();
                break;
            }
            case PathSegment::Kind::kClose: current_.closed = true; break;
            }
            if (current_.points.size() > kMaxSubPathPoints) RefuseConversion("单路径超过128节点");
        }
        Finish();
        return std::move(sub_paths_);
    }

private:
    HmiPathPoint Map(SvgPoint p) const {
        // The limits are checked in double, before the narrowing to float.
        const SvgPoint mapped = transform_.Map(p);
        if (!std::isfinite(mapped.x) || !std::isfinite(mapped.y) || std::fabs(mapped.x) > kMaxCoordinate ||
            std::fabs(mapped.y) > kMaxCoordinate) {
            RefuseConversion("变换后坐标无效");
        }
        return {static_cast<float>(mapped.x), static_cast<float>(mapped.y)};
    }

    void Finish() {
        // Takes the path out and resets the collector first, so the early return for an empty
        // path, as on the first move, leaves a fresh state too.
        HmiCustomPath path = std::move(current_);
        current_ = Empty();
        if (path.points.empty()) return;
        if (path.closed && path.points.size() >= 2) {
            const double dx = path.points.back().x - path.points.front().x;
            const double dy = path.points.back().y - path.points.front().y;
            // A closed path already returns to its start, so a last point within 0.0001 units of
            // the first would add a zero-length edge. Its record goes with it to keep the two
            // lists equal. M0 0 L10 0 L10 10 L0 0 Z shrinks from four points to three.
            if (dx * dx + dy * dy <= 1e-8) {
                path.points.pop_back();
                path.curves.pop_back();
            }
        }
        // Counted after the duplicate is gone, so a closed outline made of two curves has two
        // points left and is refused, as is a move with nothing after it.
        if (path.points.size() < (path.closed ? 3u : 2u)) RefuseConversion("退化路径");
        sub_paths_.push_back(std::move(path));
        if (sub_paths_.size() > kMaxSubPaths) RefuseConversion("单元素超过128条子路径");
    }

    static HmiCustomPath Empty() {
        // Points and the closed flag are reset explicitly, so a sub-path starts empty and open
        // whatever a default HmiCustomPath contains.
        HmiCustomPath path;
        path.points.clear();
        path.closed = false;
        return path;
    }

    Affine transform_;
    HmiCustomPath current_ = Empty();
    std::vector<HmiCustomPath> sub_paths_;
};

struct ElementPaint {
    ComputedStyle style;
    bool fill_visible = false;
    bool stroke_visible = false;
    double stroke_width = 0.0;  // document units, 0 without a visible stroke
    double scale = 1.0;         // the transform's scale along x
};

// Scales a path from document units into percent of a box.
HmiCustomPath ToBoxPercent(const HmiCustomPath& path, const PathBounds& box) {
    // Both sides must be above zero; AddShape guarantees that with its margin, even for a
    // perfectly horizontal line. With left at 5 and a width of 40, x = 15 becomes 25 percent.
    const double width = box.right - box.left;
    const double height = box.bottom - box.top;
    const auto px = [&](float x) { return static_cast<float>((x - box.left) * 100.0 / width); };
    const auto py = [&](float y) { return static_cast<float>((y - box.top) * 100.0 / height); };
    HmiCustomPath percent = path;
    for (auto& point : percent.points) point = {px(point.x), py(point.y)};
    for (std::size_t i = 0; i < percent.curves.size(); ++i) {
        auto& curve = percent.curves[i];
        curve =
            curve.enabled ? HmiPathCurve{true, px(curve.x1), py(curve.y1), px(curve.x2), py(curve.y2)} : HmiPathCurve{};
    }
    // Holes are measured against the outer path's box, not their own, so they keep their place
    // inside it.
    for (auto& hole : percent.holes) hole = ToBoxPercent(hole, box);
    return percent;
}

// A miter limit of 4 cuts joins that turn back by more than about 151 degrees, and a
// zero-length edge has no direction to join.
void CheckStrokeJoins(const HmiCustomPath& percent, double width, double height) {
    const auto ring = hmi::FlattenPathRing(percent);
    const std::size_t n = ring.size();
    // An open path has no join at its two ends, so only the inner vertices are tested; a closed
    // one wraps round through the modulo.
    const std::size_t first = percent.closed ? 0 : 1;
    const std::size_t last = percent.closed ? n : n - 1;
    for (std::size_t i = first; i < last; ++i) {
        const auto& previous = ring[(i + n - 1) % n];
        const auto& vertex = ring[i];
        const auto& next = ring[(i + 1) % n];
        // Multiplying by the box sides restores the true proportions. Angles taken directly from
        // percentages would be distorted in a box that is not square.
        const double ix = (vertex.x - previous.x) * width;
        const double iy = (vertex.y - previous.y) * height;
        const double ox = (next.x - vertex.x) * width;
        const double oy = (next.y - vertex.y) * height;
        const double lengths = std::hypot(ix, iy) * std::hypot(ox, oy);
        // The quotient is the cosine of the turn. At -0.875 the edges enclose about 29 degrees,
        // and 1 / sin(14.5 degrees) is 4, the miter limit that CheckPaint insists on.
        if (lengths < 1e-8 || (ix * ox + iy * oy) / lengths < -0.875) {
            RefuseConversion("过尖或反向描边连接需保留SVG");
        }
    }
}

class Converter {
public:
    explicit Converter(const Document& document) : document_(document) {}

    // Depth first in document order, so shapes are appended in the order in which SVG paints them,
    // later ones on top.
    void Walk(const SvgElement& element, const ComputedStyle& parent, const Affine& parent_transform, bool root) {
        if (element.name == "defs" || element.name == "title" || element.name == "desc") return;
        const ComputedStyle style = ComputeStyle(parent, element, document_.viewport);
        Affine transform = parent_transform;
        if (const std::string* text = element.Attribute("transform")) {
            const auto own = ParseTransform(*text);
            if (!own) RefuseConversion("图形解析失败");
            // The element's own transform is applied to a point first, then those of its ancestors
            // from the inside out.
            transform = parent_transform.Then(*own);
        }
        // The view box mapping goes innermost, so a transform on the root acts on coordinates
        // already scaled to the document.
        if (root) transform = transform.Then(document_.root);
        if (!IsGeometryElement(element)) {
            // Opacity is not inherited, so this value is the container's own. Multiplying it into
            // the children would let them show through each other where they overlap.
            if (style.opacity != 1.0) RefuseConversion("组透明度需保留SVG整体合成，不可拆成独立对象");
            if (element.name != "g" && element.name != "svg") RefuseConversion("含非基础图形元素");
            if (element.name == "svg" && !root) RefuseConversion("嵌套SVG视口需保留裁切语义");
            for (const auto& child : element.children) Walk(child, style, transform, false);
            return;
        }
        ConvertElement(element, style, transform);
    }

    // Moves the artwork out, so it is called once, after Walk.
    EditableArtwork Take() {
        if (artwork_.shapes.empty()) RefuseConversion("没有可编辑图形");
        artwork_.width = static_cast<float>(document_.size.width);
        artwork_.height = static_cast<float>(document_.size.height);
        return std::move(artwork_);
    }

private:
    void ConvertElement(const SvgElement& element, const ComputedStyle& style, const Affine& transform) {
        const auto geometry = ElementGeometry(element, document_.viewport);
        if (!geometry) RefuseConversion("路径语法无效");
        if (geometry->empty()) RefuseConversion("存在隐藏或空几何");
        // Paint is checked before the outline is split, because the grouping below needs the
        // stroke width in document units.
        const ElementPaint paint = CheckPaint(style, *geometry, transform);
        std::vector<HmiCustomPath> sub_paths = SubPathCollector(transform).Collect(*geometry);
        // Sub-paths that are only stroked do not affect each other and become separate shapes.
        // Filled ones can cut holes in one another, which depends on the fill rule, so they are
        // grouped first.
        if (paint.fill_visible && sub_paths.size() > 1) {
            sub_paths =
                GroupCompoundFill(sub_paths, document_.size, paint.stroke_width, paint.stroke_visible, style.even_odd);
        }
        // Every shape made from one element carries the same id, so names in the artwork can
        // repeat.
        const std::string* id = element.Attribute("id");
        for (const auto& sub_path : sub_paths) AddShape(sub_path, paint, id ? *id : std::string());
    }

    ElementPaint CheckPaint(const ComputedStyle& style, const std::vector<PathSegment>& geometry,
                            const Affine& m) const {
        if (style.fill.kind == Paint::Kind::kReference || style.stroke.kind == Paint::Kind::kReference) {
            RefuseConversion("渐变或引用色不可转换为纯色控件");
        }
        ElementPaint paint;
        paint.style = style;
        paint.fill_visible = PaintVisible(style.fill, style.fill_opacity);
        paint.stroke_visible = PaintVisible(style.stroke, style.stroke_opacity);
        if (!style.dash_array.empty() && (!paint.stroke_visible || paint.fill_visible)) {
            RefuseConversion("填充或无描边的虚线需保留SVG整体渲染");
        }
        // A stroke covers the inner half of its width on top of the fill. Fading each separately
        // would let the fill show through there, whereas element opacity fades the finished
        // picture.
        if (style.opacity != 1.0 && paint.fill_visible && paint.stroke_visible) {
            RefuseConversion("填充和描边的整体透明度需保留SVG合成");
        }
        if (paint.stroke_visible) {
            if (style.cap != LineCap::kButt || style.join != LineJoin::kMiter) {
                RefuseConversion("圆头或特殊连接描边尚不能原样转换");
            }
            // The join test in CheckStrokeJoins is worked out for a limit of 4 and would be wrong
            // for another value.
            if (style.miter_limit != 4.0) RefuseConversion("自定义尖角截断参数尚不能原样转换");
        }
        const double half_stroke = paint.stroke_visible ? style.stroke_width / 2.0 : 0.0;
        if (!Within(PaintedBounds(geometry, m, half_stroke), document_.size, 0.0)) {
            RefuseConversion("描边或图形需要视口裁切");
        }
        const double sx = std::hypot(m.a, m.b);
        const double sy = std::hypot(m.c, m.d);
        // A native stroke has one width, so the two axes must have equal length and stand at right
        // angles, within rounding. scale(2) and rotations pass; scale(2,3) and skews do not.
        if (paint.stroke_visible && (std::fabs(sx - sy) > std::max(sx, 1.0) * 0.0001 ||
                                     std::fabs(m.a * m.c + m.b * m.d) > std::max(sx * sy, 1.0) * 0.0001)) {
            RefuseConversion("非等比或斜切的描边");
        }
        paint.scale = sx;
        paint.stroke_width = paint.stroke_visible ? style.stroke_width * sx : 0.0;
        if (!std::isfinite(paint.stroke_width) || paint.stroke_width < 0.0 || paint.stroke_width > 128.0) {
            RefuseConversion("描边宽度超限");
        }
        return paint;
    }

    void AddShape(const HmiCustomPath& q, const ElementPaint& paint, const std::string& name) {
        // SVG fills an open path as if it were closed. With only two points there is no area, so
        // such a line passes and merely loses its fill below.
        if (paint.fill_visible && !q.closed && q.points.size() > 2) RefuseConversion("开放路径隐式填充");
        const double m = paint.stroke_width;
        EditableShape shape;
        shape.name = name;
        shape.fill = paint.fill_visible && q.closed;
        const PathBounds bounds = OutlineBounds(q);
        if (!Within(bounds, document_.size, m / 2.0)) RefuseConversion("图形超出SVG视口或需要裁切");
        // Five stroke widths per side leave room for the longest miter tip, which reaches two
        // widths from its vertex, and the minimum of 1 keeps the box from collapsing. The box may
        // extend past the document; only the painted bounds are held inside.
        const double margin = std::max(5.0 * m, 1.0);
        const PathBounds box{bounds.left - margin, bounds.top - margin, bounds.right + margin, bounds.bottom + margin};
        shape.x = static_cast<float>(box.left);
        shape.y = static_cast<float>(box.top);
        shape.width = static_cast<float>(box.right - box.left);
        shape.height = static_cast<float>(box.bottom - box.top);
        shape.path = ToBoxPercent(q, box);
        // The mesh is built just to learn whether the fill can be triangulated, so an outline that
        // is only stroked skips it.
        if (!shape.path.IsValid() || (shape.fill && !hmi::BuildPathMesh(shape.path).valid)) {
            RefuseConversion("自交填充或无效路径");
        }
        const double box_width = box.right - box.left;
        const double box_height = box.bottom - box.top;
        // Lengths are expressed in percent of the shorter side. A stroke of 2 round an outline 20
        // by 20 gets a margin of 10, a box of 40 and a factor of 2.5, so it is stored as 5.
        const double to_percent = 100.0 / std::min(box_width, box_height);
        if (paint.stroke_visible) {
            CheckStrokeJoins(shape.path, box_width, box_height);
            const double stroke_percent = m * to_percent;
            // Written as a negated range so that a NaN is refused as well.
            if (!(stroke_percent >= 0.01 && stroke_percent <= 12.0)) RefuseConversion("原生描边精度范围不足");
            shape.stroke_width = static_cast<float>(stroke_percent);
        }
        AddDashes(shape, paint, to_percent);
        const ComputedStyle& style = paint.style;
        if (paint.stroke_visible) shape.stroke_color = PackColor(style.stroke, style.opacity * style.stroke_opacity);
        // Set whatever shape.fill says: a two-point line with the default black fill has a colour
        // here but is not filled.
        shape.fill_color = PackColor(style.fill, style.opacity * style.fill_opacity);
        artwork_.shapes.push_back(std::move(shape));
        if (artwork_.shapes.size() > kMaxShapes) RefuseConversion("超过128个原生对象");
    }

    static void AddDashes(EditableShape& shape, const ElementPaint& paint, double to_percent) {
        // Takes user units to document units and then to percent, the same measure as the stroke
        // width. An entry of 5 at scale 2 and 2.5 percent per unit becomes 25.
        const double factor = paint.scale * to_percent;
        for (const double entry : paint.style.dash_array) {
            // Tested before the append, so sixteen entries pass and a seventeenth is refused.
            if (shape.dash.size() == kMaxDashes) RefuseConversion("虚线段数量超过16");
            const double length = entry * factor;
            if (!std::isfinite(length) || length <= 0.01 || length > 4096.0) RefuseConversion("虚线段长度无效");
            shape.dash.push_back(static_cast<float>(length));
        }
        // Without dashes the offset has no effect, so even an extreme value is ignored.
        if (shape.dash.empty()) return;
        const double offset = paint.style.dash_offset * factor;
        if (!std::isfinite(offset) || std::fabs(offset) > 4096.0) RefuseConversion("虚线偏移量无效");
        shape.dash_offset = static_cast<float>(offset);
    }

    // Held by reference, so the Document must outlive the converter.
    const Document& document_;
    EditableArtwork artwork_;
};

}  // namespace

EditableArtwork ConvertEditable(const std::string& svg) {
    const std::string sanitized = Sanitize(svg);
    const auto root = LoadSvgDocument(sanitized);
    if (!root) RefuseConversion("图形解析失败");
    const Document document = MeasureDocument(*root);
    Converter converter(document);
    // The walk starts from the default style and an untransformed space; the root flag makes this
    // one call apply the view box mapping.
    converter.Walk(*root, ComputedStyle{}, Affine{}, true);
    return converter.Take();
}

}  // namespace hmi_svg
