/*
 * Reduces rendered images and converted shapes to alpha masks of one form and scores how well two
 * masks overlap. For shapes, an alpha-only cairo surface is scaled so that drawing happens in
 * document units; each shape is filled and then stroked, with both steps sending their points
 * through the same percent-to-document mapping. Colours play no part beyond their alpha.
 */
#include "display/svg/svg_masks.h"

#include <cairo.h>

#include <algorithm>
#include <memory>

#include "display/geometry/path_mesh.h"

namespace svg_test {
namespace {

struct Point {
    double x;
    double y;
};

// From a shape's percent units to document units.
Point ToDocument(const hmi_svg::EditableShape& shape, const HmiPathPoint& p) {
    // With x = 10 and width = 40, a point at 25 percent lands at 10 + 25 * 40 / 100 = 20.
    return {shape.x + p.x * shape.width / 100.0, shape.y + p.y * shape.height / 100.0};
}

// Only appends to the current path, so several rings can be gathered before one fill or stroke,
// which then clears the path.
void AddRing(cairo_t* cr, const hmi_svg::EditableShape& shape, const std::vector<HmiPathPoint>& ring, bool closed) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point p = ToDocument(shape, ring[i]);
        if (i == 0) {
            cairo_move_to(cr, p.x, p.y);
        } else {
            cairo_line_to(cr, p.x, p.y);
        }
    }
    if (closed) cairo_close_path(cr);
}

void Fill(cairo_t* cr, const hmi_svg::EditableShape& shape) {
    const HmiPathMesh mesh = hmi::BuildPathMesh(shape.path);
    // A path without a valid mesh gets no fill; its stroke is still drawn.
    if (!mesh.valid) return;
    if (mesh.holes.empty()) {
        AddRing(cr, shape, mesh.vertices, true);
    } else {
        // The mesh indices count the outline's vertices first and then each hole's in turn, so the
        // points must be joined in that order.
        std::vector<HmiPathPoint> points = mesh.vertices;
        for (const auto& hole : mesh.holes) points.insert(points.end(), hole.begin(), hole.end());
        // All triangles go into one path and are filled by one call, so a translucent colour is
        // not laid down triangle by triangle.
        for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            AddRing(cr, shape, {points[mesh.indices[i]], points[mesh.indices[i + 1]], points[mesh.indices[i + 2]]},
                    true);
        }
    }
    // The top byte of the colour is its alpha: 0x80 gives 128 / 255, about 0.5.
    cairo_set_source_rgba(cr, 0, 0, 0, (shape.fill_color >> 24) / 255.0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

void Stroke(cairo_t* cr, const hmi_svg::EditableShape& shape) {
    // Stroke width and dashes are percentages of the shorter side: in a 40 x 20 shape the unit is
    // 0.2, so a width of 5 draws 1 document unit wide.
    const double unit = std::min(shape.width, shape.height) / 100.0;
    AddRing(cr, shape, hmi::FlattenPathRing(shape.path), shape.path.closed);
    cairo_set_line_width(cr, shape.stroke_width * unit);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 4.0);
    std::vector<double> dashes;
    for (const float dash : shape.dash) dashes.push_back(dash * unit);
    // Called for an empty pattern too: a count of zero turns dashing off, which clears the dashes
    // an earlier shape left on the shared context.
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), shape.dash_offset * unit);
    cairo_set_source_rgba(cr, 0, 0, 0, (shape.stroke_color >> 24) / 255.0);
    cairo_stroke(cr);
}

}  // namespace

AlphaMask AlphaOf(const hmi_svg::RgbaImage& image) {
    AlphaMask mask{image.width, image.height, {}};
    mask.alpha.reserve(image.pixels.size() / 4);
    // Starts at byte 3, the alpha of the first RGBA pixel.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) mask.alpha.push_back(image.pixels[i]);
    return mask;
}

double MaskIoU(const AlphaMask& a, const AlphaMask& b) {
    // Masks of different size score 0, and the loop below can rely on equal lengths.
    if (a.width != b.width || a.height != b.height) return 0.0;
    std::size_t both = 0;
    std::size_t either = 0;
    for (std::size_t i = 0; i < a.alpha.size(); ++i) {
        const bool in_a = a.alpha[i] >= 128;
        const bool in_b = b.alpha[i] >= 128;
        both += in_a && in_b;
        either += in_a || in_b;
    }
    return either == 0 ? 1.0 : static_cast<double>(both) / either;
}

AlphaMask RasterizeShapes(const hmi_svg::EditableArtwork& artwork, int width, int height) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_A8, width, height), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    cairo_scale(cr, width / artwork.width, height / artwork.height);
    for (const auto& shape : artwork.shapes) {
        if (shape.fill) Fill(cr, shape);
        if (shape.stroke_color != 0) Stroke(cr, shape);
    }
    // Drawing must be flushed before the surface's bytes are read directly.
    cairo_surface_flush(surface.get());
    AlphaMask mask{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // Cairo may pad its rows, so the stride can exceed the width; copying row by row leaves
        // the padding out of the mask.
        std::copy_n(data + static_cast<std::ptrdiff_t>(y) * stride, width, mask.alpha.begin() + y * width);
    }
    return mask;
}

}  // namespace svg_test
