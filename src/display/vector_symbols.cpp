/*
 * Draws built-in symbols and user-defined paths into an ImGui draw list, scaled, rotated and
 * mirrored into a given rectangle. Built-in figures are constants in a 100 by 100 box, created
 * once and mapped to pixels on each draw; custom paths come as a cached mesh and go through the
 * same mapping. LookOfVectorWidget turns a widget's value and the clock into a style with colours,
 * angle and opacity, which DrawVectorSymbol then renders. Drawing a widget is these two steps
 * followed by a mark when its state is unknown.
 */
#include "display/vector_symbols.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <imgui_internal.h>

#include "display/geometry/dash_segments.h"
#include "display/geometry/path_mesh_cache.h"
#include "display/geometry/triangulate.h"
#include "display/widget_state.h"
#include "window/theme_colors.h"

namespace hmi {
namespace {

constexpr int kEllipsePoints = 64;

enum class FigureKind { Closed, Open };

struct Figure {
    FigureKind kind = FigureKind::Closed;
    // False keeps a closed figure as a bare outline even when the style asks for filling.
    bool fillable = true;
    std::vector<ImVec2> points;
};

using Artwork = std::vector<Figure>;

// The points run from the positive x direction in equal steps. The last step stops short of the
// full turn, because the closed stroke joins it to the first point; repeating that point would
// give an edge of zero length.
Figure Ellipse(float cx, float cy, float rx, float ry, bool fillable = true) {
    Figure figure{FigureKind::Closed, fillable, {}};
    figure.points.reserve(kEllipsePoints);
    for (int k = 0; k < kEllipsePoints; ++k) {
        const float a = k * 2.0f * std::numbers::pi_v<float> / kEllipsePoints;
        figure.points.emplace_back(cx + rx * std::cos(a), cy + ry * std::sin(a));
    }
    return figure;
}

Figure Polygon(std::vector<ImVec2> points) { return {FigureKind::Closed, true, std::move(points)}; }
// Open figures are never filled, whatever shape their points enclose.
Figure Polyline(std::vector<ImVec2> points) { return {FigureKind::Open, false, std::move(points)}; }
Figure Line(float x1, float y1, float x2, float y2) { return {FigureKind::Open, false, {{x1, y1}, {x2, y2}}}; }

// A stroke along the ray at angle a, from distance r0 to r1 around the centre. It serves for light
// rays, gear teeth and scale ticks.
Figure Radial(float cx, float cy, float r0, float r1, float a) {
    return Line(cx + r0 * std::cos(a), cy + r0 * std::sin(a), cx + r1 * std::cos(a), cy + r1 * std::sin(a));
}

// Coordinates lie in a box of 100 units with y pointing down. The figures are painted in list
// order, so a later filled one covers earlier strokes. Each fillable figure must be convex,
// because DrawVectorSymbol fills it with AddConvexPolyFilled; concave shapes are given as open
// polylines instead.
Artwork BuildArtwork(int symbol) {
    switch (symbol) {
    case 0:
        return {Ellipse(50, 50, 28, 28), Polygon({{40, 32}, {69, 50}, {40, 68}}),
                Line(8, 50, 22, 50),     Line(78, 50, 92, 50),
                Line(35, 76, 29, 89),    Line(65, 76, 71, 89),
                Line(22, 89, 78, 89)};
    case 1:
        return {Ellipse(50, 50, 31, 31), Polyline({{32, 66}, {32, 35}, {50, 53}, {68, 35}, {68, 66}}),
                Line(8, 50, 19, 50), Line(81, 50, 93, 50), Line(30, 84, 70, 84)};
    case 2:
        return {Polygon({{12, 30}, {50, 50}, {12, 70}}), Polygon({{88, 30}, {50, 50}, {88, 70}}), Line(50, 50, 50, 15),
                Line(34, 15, 66, 15)};
    case 3:
        return {Polygon({{15, 26}, {75, 26}, {75, 74}, {15, 74}}), Line(43, 26, 43, 74), Line(43, 50, 94, 50),
                Line(24, 74, 24, 88), Line(65, 74, 65, 88)};
    case 4:
        // The upper ellipse is filled and hides the body's top edge. The lower one is outline
        // only: filled, it would paint over the body's bottom edge.
        return {Polygon({{25, 22}, {75, 22}, {75, 80}, {25, 80}}),
                Ellipse(50, 22, 25, 10),
                Ellipse(50, 80, 25, 10, false),
                Line(25, 43, 75, 43),
                Line(50, 90, 50, 97),
                Line(50, 4, 50, 12)};
    case 5: {
        Artwork art{Ellipse(50, 50, 38, 38)};
        for (int k = 0; k < 4; ++k) {
            const float a = k * std::numbers::pi_v<float> / 2;
            std::vector<ImVec2> blade;
            // Each blade is one triangle turned by quarter turns around (50, 50): for k = 1 the
            // corner (4, 4) becomes (-4, 4) and lands at (46, 54).
            for (const ImVec2 p : {ImVec2(4, 4), ImVec2(11, 29), ImVec2(28, 16)})
                blade.emplace_back(50 + p.x * std::cos(a) - p.y * std::sin(a),
                                   50 + p.x * std::sin(a) + p.y * std::cos(a));
            art.push_back(Polygon(std::move(blade)));
        }
        // Added last so that the hub, with radius 7, covers the inner blade corners, which lie
        // about 5.7 from the centre.
        art.push_back(Ellipse(50, 50, 7, 7));
        return art;
    }
    case 6: {
        Artwork art{Polygon({{10, 38}, {90, 38}, {90, 65}, {10, 65}})};
        for (const float x : {20.0f, 35.0f, 50.0f, 65.0f, 80.0f}) art.push_back(Ellipse(x, 52, 6, 6));
        art.push_back(Line(20, 65, 15, 88));
        art.push_back(Line(80, 65, 85, 88));
        art.push_back(Polygon({{35, 19}, {62, 19}, {62, 38}, {35, 38}}));
        return art;
    }
    case 7:
        return {Polygon({{15, 28}, {39, 28}, {39, 73}, {15, 73}}), Line(39, 50, 58, 50),
                Polyline({{60, 33}, {72, 50}, {60, 67}}), Polyline({{73, 21}, {91, 50}, {73, 79}})};
    case 8:
        return {Polygon({{14, 29}, {86, 29}, {86, 80}, {14, 80}}), Ellipse(51, 54, 18, 18),
                Polyline({{27, 29}, {33, 17}, {63, 17}, {70, 29}}), Line(72, 37, 79, 37)};
    case 9: {
        Artwork art{Ellipse(50, 41, 23, 26), Polygon({{38, 68}, {62, 68}, {62, 81}, {38, 81}}), Line(40, 88, 60, 88)};
        // Five rays from pi to two pi in steps of 45 degrees. With y pointing down this is the
        // upper half; the first ray runs from (17, 41) to (6, 41).
        for (int k = 0; k <= 4; ++k)
            art.push_back(Radial(50, 41, 33, 44, std::numbers::pi_v<float> + k * std::numbers::pi_v<float> / 4));
        return art;
    }
    case 10: {
        Artwork art{Polygon({{16, 18}, {84, 18}, {84, 81}, {16, 81}}),
                    Polygon({{26, 28}, {52, 28}, {52, 47}, {26, 47}})};
        for (const float y : {28.0f, 40.0f, 52.0f, 64.0f}) art.push_back(Line(61, y, 75, y));
        for (const float x : {25.0f, 35.0f, 45.0f, 55.0f, 65.0f, 75.0f}) {
            art.push_back(Line(x, 9, x, 18));
            art.push_back(Line(x, 81, x, 91));
        }
        return art;
    }
    case 11:
        return {Polygon({{22, 82}, {78, 82}, {78, 92}, {22, 92}}),
                Polygon({{35, 82}, {42, 52}, {55, 52}, {65, 82}}),
                Polygon({{47, 51}, {26, 28}, {33, 19}, {65, 41}}),
                Line(33, 22, 76, 15),
                Line(76, 15, 85, 34),
                Polyline({{77, 34}, {85, 40}, {94, 34}}),
                Ellipse(50, 49, 8, 8),
                Ellipse(30, 23, 7, 7)};
    case 12: return {Ellipse(50, 53, 32, 32), Line(50, 10, 50, 52)};
    case 13: return {Line(50, 10, 50, 48), Line(18, 48, 82, 48), Line(29, 62, 71, 62), Line(40, 76, 60, 76)};
    case 14:
        return {Polygon({{18, 35}, {82, 35}, {82, 65}, {18, 65}}), Line(5, 50, 18, 50), Line(82, 50, 95, 50),
                Polyline({{24, 54}, {37, 43}, {50, 54}, {63, 43}, {76, 54}})};
    case 15:
        return {Polygon({{12, 27}, {88, 27}, {88, 74}, {12, 74}}),
                Polyline({{20, 51}, {30, 37}, {42, 63}, {54, 37}, {66, 63}, {78, 47}}), Line(5, 51, 20, 51),
                Line(78, 47, 95, 47)};
    case 16:
        // The arrow outline is concave, so it is an open polyline that gets no fill, and a
        // separate line closes its tail.
        return {Polyline({{10, 38}, {60, 38}, {60, 18}, {91, 50}, {60, 82}, {60, 62}, {10, 62}}), Line(10, 62, 10, 38)};
    case 17: return {Ellipse(50, 50, 39, 39), Polyline({{25, 50}, {43, 68}, {76, 32}})};
    case 18: return {Ellipse(50, 50, 39, 39), Line(33, 33, 67, 67), Line(33, 67, 67, 33)};
    case 19: return {Polygon({{50, 10}, {93, 86}, {7, 86}}), Line(50, 32, 50, 61), Ellipse(50, 73, 2, 2)};
    case 20:
        return {Polyline({{8, 44}, {50, 10}, {92, 44}}),
                Polyline({{23, 40}, {23, 87}, {43, 87}, {43, 62}, {61, 62}, {61, 87}, {78, 87}, {78, 40}})};
    case 21: {
        Artwork art{Ellipse(50, 50, 26, 26), Ellipse(50, 50, 10, 10)};
        // Eight teeth, one every 45 degrees, starting at the rim of the outer circle.
        for (int k = 0; k < 8; ++k) art.push_back(Radial(50, 50, 26, 39, k * std::numbers::pi_v<float> / 4));
        return art;
    }
    case 22: {
        // The bulb comes after the tube and covers its lower end; the line for the column is then
        // drawn across both.
        Artwork art{Polygon({{38, 12}, {61, 12}, {61, 69}, {38, 69}}), Ellipse(49.5f, 75, 18, 18),
                    Line(50, 26, 50, 75)};
        for (const float y : {22.0f, 34.0f, 46.0f, 58.0f}) art.push_back(Line(68, y, 79, y));
        return art;
    }
    case 23: {
        Artwork art{Ellipse(50, 46, 34, 34), Line(50, 46, 70, 25), Ellipse(50, 46, 4, 4), Line(50, 80, 50, 96)};
        // Scale ticks over the upper half of the dial, placed from pi to two pi.
        for (int k = 0; k <= 4; ++k)
            art.push_back(Radial(50, 46, 24, 29, std::numbers::pi_v<float> + k * std::numbers::pi_v<float> / 4));
        return art;
    }
    // An unknown number yields an empty list, which draws nothing.
    default: return {};
    }
}

// The artwork is made of constants; it is laid out once per symbol, not per frame.
const Artwork& ArtworkOf(int symbol) {
    // Built on the first call and read-only afterwards. The array ends before kCustomPathSymbol,
    // so the index must be below it; DrawVectorSymbol sends that symbol down its own path.
    static const std::array<Artwork, kCustomPathSymbol> artwork = [] {
        std::array<Artwork, kCustomPathSymbol> all;
        for (int k = 0; k < kCustomPathSymbol; ++k) all[static_cast<std::size_t>(k)] = BuildArtwork(k);
        return all;
    }();
    return artwork[static_cast<std::size_t>(symbol)];
}

// Indexed by symbol number, so the order must follow the cases of BuildArtwork: entry 2 names what
// case 2 draws. The custom path comes last and has no case there.
constexpr std::array<VectorSymbolInfo, kVectorSymbolCount> kSymbols = {{
    {"泵", "pump", 0},
    {"电机", "motor", 0},
    {"阀门", "valve", 0},
    {"气缸", "cylinder", 0},
    {"储罐", "tank", 0},
    {"风机", "fan", 0},
    {"输送带", "conveyor", 0},
    {"传感器", "sensor", 0},
    {"相机", "camera", 0},
    {"光源", "light", 0},
    {"PLC", "plc", 1},
    {"机械臂", "robot", 0},
    {"电源", "power", 1},
    {"接地", "ground", 1},
    {"熔断器", "fuse", 1},
    {"加热器", "heater", 1},
    {"方向箭头", "arrow", 3},
    {"合格", "check", 2},
    {"不合格", "cross", 2},
    {"警告", "warning", 2},
    {"主页", "home", 3},
    {"设置", "settings", 3},
    {"温度", "temperature", 2},
    {"压力", "pressure", 2},
    {"自定义路径", "custom_path", 3},
}};

// Box units (0..100) to screen pixels: fit, rotation and mirroring.
struct BoxMapping {
    // Screen position of box point (50, 50); mirroring and rotation both turn about it.
    ImVec2 centre;
    // Pixels per box unit along the screen axes.
    float sx = 1.0f;
    float sy = 1.0f;
    float cos_a = 1.0f;
    float sin_a = 0.0f;
    bool flip_x = false;
    bool flip_y = false;

    // The order is mirror, rotate, scale. Mirroring first flips the symbol about its own axes, and
    // scaling last stretches along the screen axes when sx and sy differ. With the centre at (200,
    // 100), a scale of 2 and a quarter turn, box point (60, 50) maps to (200, 120).
    ImVec2 operator()(float px, float py) const {
        float gx = px - 50.0f;
        float gy = py - 50.0f;
        if (flip_x) gx = -gx;
        if (flip_y) gy = -gy;
        return ImVec2(centre.x + (gx * cos_a - gy * sin_a) * sx, centre.y + (gx * sin_a + gy * cos_a) * sy);
    }
};

std::vector<ImVec2> MapPoints(const BoxMapping& map, const std::vector<HmiPathPoint>& points) {
    std::vector<ImVec2> out;
    out.reserve(points.size());
    for (const HmiPathPoint& p : points) out.push_back(map(p.x, p.y));
    return out;
}

// Triangles written straight into the draw list at the font atlas's white pixel.
void AddTriangles(ImDrawList& list, const std::vector<ImVec2>& vertices, const std::vector<std::uint32_t>& indices,
                  std::uint32_t color) {
    if (indices.empty() || vertices.empty()) return;
    const ImVec2 uv = list._Data->TexUvWhitePixel;
    list.PrimReserve(static_cast<int>(indices.size()), static_cast<int>(vertices.size()));
    // Read after PrimReserve, which may start a new vertex range and reset the counter, and before
    // the writes, because each PrimWriteVtx advances it.
    const auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    for (const ImVec2& v : vertices) list.PrimWriteVtx(v, uv, color);
    for (const std::uint32_t i : indices) list.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

// Twice the signed area of the triangle a, b, c; zero when the three lie on one line.
float Cross(const HmiPathPoint& a, const HmiPathPoint& b, const HmiPathPoint& c) {
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

// Fills an outline without holes. It simplifies the points, brings them into one winding direction
// and triangulates the result afresh, rather than using the indices of the cached mesh.
void FillSimpleOutline(ImDrawList& list, const BoxMapping& map, const std::vector<HmiPathPoint>& outline,
                       std::uint32_t color) {
    const std::size_t n = outline.size();
    std::vector<ImVec2> kept;
    for (std::size_t k = 0; k < n; ++k) {
        // Drops corners that do not bend: between (0, 0) and (100, 0) the point (50, 0) gives 0.
        // The test uses box units, so the same points are kept at every size on screen.
        if (std::fabs(Cross(outline[(k + n - 1) % n], outline[k], outline[(k + 1) % n])) > 1e-5f)
            kept.push_back(map(outline[k].x, outline[k].y));
    }
    // Fewer than three remaining corners enclose no area.
    if (kept.size() < 3) return;
    double area = 0.0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const ImVec2& a = kept[k];
        const ImVec2& b = kept[(k + 1) % kept.size()];
        // Shoelace sum, twice the signed area. Doubles limit the cancellation between products of
        // large screen coordinates.
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    // Mirroring on one axis reverses the direction of the points, so the winding is evened out
    // after the mapping.
    if (area < 0.0) std::reverse(kept.begin(), kept.end());
    TriangulatorRing ring;
    // Built after the reversal, because the returned indices are used to address kept in its final
    // order.
    for (const ImVec2& p : kept) ring.push_back({p.x, p.y});
    AddTriangles(list, kept, Triangulate({ring}), color);
}

void DrawCustomPath(ImDrawList& list, const BoxMapping& map, const VectorSymbolStyle& style, float thickness) {
    // Stands in when the style carries no path, so the code below needs no further null test.
    static const HmiCustomPath kDefaultPath;
    const HmiCustomPath& path = style.path != nullptr ? *style.path : kDefaultPath;
    if (!path.IsValid()) return;
    const HmiPathMesh& mesh = GetPathMesh(path);
    const std::vector<ImVec2> outline = MapPoints(map, mesh.vertices);
    if (style.filled && mesh.valid) {
        if (mesh.holes.empty()) {
            FillSimpleOutline(list, map, mesh.vertices, style.fill);
        } else {
            // The outer outline first, then the holes in order: mesh.indices counts through the
            // vertices in this sequence.
            std::vector<ImVec2> all = outline;
            for (const auto& hole : mesh.holes) {
                const std::vector<ImVec2> mapped = MapPoints(map, hole);
                all.insert(all.end(), mapped.begin(), mapped.end());
            }
            AddTriangles(list, all, mesh.indices, style.fill);
        }
    }
    std::uint32_t color = style.stroke;
    // A closed path that should be filled but has no valid mesh is stroked in a different colour,
    // which makes the missing fill visible on the page.
    if (style.filled && path.closed && !mesh.valid) color = ImGui::GetColorU32(ImGuiCol_PlotHistogram);
    // Dashes scale with the smaller axis, as the stroke thickness does, so the pattern grows and
    // shrinks with the symbol.
    if (style.dash_pattern != nullptr && !style.dash_pattern->empty())
        DrawDashedPolyline(list, outline, path.closed, color, thickness, *style.dash_pattern, style.dash_offset,
                           std::min(map.sx, map.sy));
    else
        list.AddPolyline(outline.data(), static_cast<int>(outline.size()), color, path.closed ? ImDrawFlags_Closed : 0,
                         thickness);
    // Hole edges are stroked whether or not the path is filled, and as solid lines even when the
    // outline is dashed.
    for (const auto& hole : mesh.holes) {
        const std::vector<ImVec2> mapped = MapPoints(map, hole);
        list.AddPolyline(mapped.data(), static_cast<int>(mapped.size()), color, ImDrawFlags_Closed, thickness);
    }
}

std::uint32_t ScaleAlpha(std::uint32_t color, float opacity) {
    // Rounded to the nearest step: an alpha of 255 at 0.18 is 45.9 and becomes 46. The three
    // colour channels stay as they are.
    const auto alpha = static_cast<std::uint32_t>(std::lround(((color >> 24) & 0xffu) * opacity));
    return (color & 0x00ffffffu) | (std::min(alpha, 255u) << 24);
}

}  // namespace

const VectorSymbolInfo& VectorSymbolAt(int symbol) {
    // A number out of range gives the nearest entry instead of reading past the table;
    // DrawVectorSymbol draws nothing in that case.
    return kSymbols[static_cast<std::size_t>(std::clamp(symbol, 0, kVectorSymbolCount - 1))];
}

void DrawVectorSymbol(ImDrawList& list, int symbol, ImVec2 min, ImVec2 max, const VectorSymbolStyle& style) {
    if (symbol < 0 || symbol >= kVectorSymbolCount) return;
    // Non-finite input or an empty rectangle is turned away here, before it can reach the
    // divisions and vertex data below.
    if (!std::isfinite(style.angle) || !std::isfinite(style.stroke_width) || !std::isfinite(min.x) ||
        !std::isfinite(min.y) || !std::isfinite(max.x) || !std::isfinite(max.y) || max.x <= min.x || max.y <= min.y)
        return;
    const float theta = style.angle * std::numbers::pi_v<float> / 180.0f;
    // How much a square's bounding box grows when turned: 1 at 0 degrees, about 1.414 at 45.
    // Dividing by it keeps the turned box inside the rectangle. A rotating symbol uses the largest
    // value throughout, so its size does not pulse during the turn.
    const float fit = style.rotating ? std::sqrt(2.0f) : std::fabs(std::sin(theta)) + std::fabs(std::cos(theta));
    float ux = (max.x - min.x) / 100.0f;
    float uy = (max.y - min.y) / 100.0f;
    // A rectangle of 200 by 100 gives units of 2 and 1; both become 1 and the symbol sits centred,
    // 100 wide.
    if (style.keep_aspect) ux = uy = std::min(ux, uy);
    BoxMapping map;
    map.centre = ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    map.sx = ux / fit;
    map.sy = uy / fit;
    map.cos_a = std::cos(theta);
    map.sin_a = std::sin(theta);
    map.flip_x = style.flip_x;
    map.flip_y = style.flip_y;
    // The stroke width is in box units: a width of 3 at a scale of 2 gives 6 pixels. The limits
    // keep tiny symbols visible and huge ones from filling up with stroke.
    const float thickness = std::clamp(std::min(map.sx, map.sy) * style.stroke_width, 0.5f, 32.0f);

    // Whole pixels: the renderer truncates a clip rectangle to pixels, which would cut the last
    // row and column of a box with fractional edges and hide a box less than two pixels high.
    list.PushClipRect(ImVec2(std::floor(min.x), std::floor(min.y)), ImVec2(std::ceil(max.x), std::ceil(max.y)), true);
    if (symbol == kCustomPathSymbol) {
        DrawCustomPath(list, map, style, thickness);
    } else {
        std::vector<ImVec2> screen;
        for (const Figure& figure : ArtworkOf(symbol)) {
            // Clearing keeps the capacity, so one buffer serves all figures of the symbol.
            screen.clear();
            for (const ImVec2& p : figure.points) screen.push_back(map(p.x, p.y));
            const int count = static_cast<int>(screen.size());
            // The fill goes first so that the figure's own outline stays on top.
            if (style.filled && figure.fillable && count >= 3)
                list.AddConvexPolyFilled(screen.data(), count, style.fill);
            list.AddPolyline(screen.data(), count, style.stroke,
                             figure.kind == FigureKind::Closed ? ImDrawFlags_Closed : 0, thickness);
        }
    }
    list.PopClipRect();
}

void DrawDashedPolyline(ImDrawList& list, const std::vector<ImVec2>& points, bool closed, std::uint32_t color,
                        float thickness, const std::vector<float>& pattern, float offset, float scale) {
    std::vector<HmiPathPoint> path;
    path.reserve(points.size());
    for (const ImVec2& p : points) path.push_back({p.x, p.y});
    const DashStroke stroke = DashPolyline(path, closed, pattern, offset, scale);
    // Without gaps, one polyline keeps the corners joined; otherwise every dash is a separate
    // line.
    if (stroke.solid) {
        list.AddPolyline(points.data(), static_cast<int>(points.size()), color, closed ? ImDrawFlags_Closed : 0,
                         thickness);
        return;
    }
    for (const DashLine& dash : stroke.dashes)
        list.AddLine(ImVec2(dash.from.x, dash.from.y), ImVec2(dash.to.x, dash.to.y), color, thickness);
}

// Starts from the colours for the current state and adds the animation. Mode 1 rotates and mode 2
// blinks; the result depends only on the arguments, the current GUI style and what
// EvaluateStateColors returns, and nothing is remembered between frames here.
VectorWidgetLook LookOfVectorWidget(const HmiWidget& widget, double value, bool valid, bool animate,
                                    double clock_seconds) {
    const StateColors colors = EvaluateStateColors(widget, value, valid);
    std::uint32_t stroke = colors.foreground;
    std::uint32_t fill = colors.background;
    VectorWidgetLook look;
    look.unknown = colors.unknown;
    float rotation = 0.0f;
    float opacity = 1.0f;
    if (animate && widget.animation_mode != 0) {
        const bool mode_known = widget.animation_mode == 1 || widget.animation_mode == 2;
        const bool period_known = widget.animation_period_ms >= 100 && widget.animation_period_ms <= 60000;
        const bool clock_known = std::isfinite(clock_seconds) && clock_seconds >= 0.0;
        // An animation that always runs needs no value; any other is driven by the value and needs
        // a valid, finite one.
        const bool value_known = widget.animation_always || (valid && std::isfinite(value));
        // When it cannot be told whether or how to animate, the widget turns to the disabled
        // colours and gets the unknown mark, rather than looking like one at rest.
        if (!mode_known || !period_known || !clock_known || !value_known) {
            stroke = ImGui::GetColorU32(ImGuiCol_TextDisabled);
            fill = ImGui::GetColorU32(ImGuiCol_FrameBg);
            look.unknown = true;
        } else if (widget.animation_always || value != 0.0) {
            const double period = widget.animation_period_ms / 1000.0;
            // The position within the period, from 0 up to but not including 1. At 5 seconds with
            // a period of 2 it is 0.5: half a turn in mode 1, the dim half in mode 2. Taken from
            // the clock, it keeps widgets of equal period in step.
            const double phase = std::fmod(clock_seconds, period) / period;
            if (widget.animation_mode == 1)
                rotation = static_cast<float>(phase * 360.0) * (widget.animation_reverse ? -1.0f : 1.0f);
            else
                opacity = phase < 0.5 ? 1.0f : 0.18f;
        }
    }
    VectorSymbolStyle& style = look.style;
    style.stroke = ScaleAlpha(stroke, opacity);
    style.fill = ScaleAlpha(fill, opacity);
    style.stroke_width = widget.vector_stroke;
    style.angle = widget.vector_angle + rotation;
    style.filled = widget.vector_fill;
    style.keep_aspect = widget.vector_aspect;
    style.flip_x = widget.vector_flip_x;
    style.flip_y = widget.vector_flip_y;
    // Set even while the value is zero, so the symbol has the same size standing still as turning.
    style.rotating = animate && widget.animation_mode == 1;
    // The style points into the widget for the path and the dash pattern, so a look must not
    // outlive the widget it came from.
    style.path = &widget.custom_path;
    style.dash_pattern = &widget.vector_dash_pattern;
    style.dash_offset = widget.vector_dash_offset;
    return look;
}

// For a style from LookOfVectorWidget, the colours already contain the blink opacity and the angle
// the current rotation, so a running animation changes the key.
void AddSymbolStyleInputs(FaceKey& key, const VectorSymbolStyle& style) {
    key.Add(style.stroke)
        .Add(style.fill)
        .Add(style.stroke_width)
        .Add(style.angle)
        .Add(style.filled)
        .Add(style.keep_aspect)
        .Add(style.flip_x)
        .Add(style.flip_y);
}

// Sits at a fixed offset from the top left corner and does not turn or scale with the symbol.
void DrawUnknownStateMark(ImDrawList& list, ImVec2 min) {
    list.AddText(ImVec2(min.x + 3.0f, min.y + 3.0f), ImGui::ColorConvertFloat4ToU32(PrimaryTextColor()), "?");
}

void DrawAnimatedVectorWidget(ImDrawList& list, const HmiWidget& widget, ImVec2 min, ImVec2 max, double value,
                              bool valid, bool animate, double clock_seconds) {
    const VectorWidgetLook look = LookOfVectorWidget(widget, value, valid, animate, clock_seconds);
    DrawVectorSymbol(list, widget.vector_symbol, min, max, look.style);
    // Comes after the symbol, so the mark lies on top of its fill.
    if (look.unknown) DrawUnknownStateMark(list, min);
}

}  // namespace hmi
