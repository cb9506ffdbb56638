#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/svg/svg_renderer.h"
#include "display/svg/svg_shapes.h"

namespace svg_test {

// One alpha byte per pixel, rows top to bottom.
struct AlphaMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
};

AlphaMask AlphaOf(const hmi_svg::RgbaImage& image);

// Intersection over union of the pixels with alpha >= 128; two empty masks agree fully.
double MaskIoU(const AlphaMask& a, const AlphaMask& b);

// Draws converted shapes the way the workbench draws custom paths: fills through the path mesh
// (the outline itself without holes, the mesh triangles with holes), strokes along the flattened
// ring with butt caps and mitred joins, each in its colour's alpha; the document stretched onto
// width x height pixels.
AlphaMask RasterizeShapes(const hmi_svg::EditableArtwork& artwork, int width, int height);

}  // namespace svg_test
