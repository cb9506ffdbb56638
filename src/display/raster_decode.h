#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "display/svg/svg_renderer.h"

// PNG, JPEG and BMP pictures, chosen by their first bytes whatever the file's extension says; no
// other format reaches a decoder.

// The picture's pixels would take more than the budget the caller named.
struct RasterOverBudget : std::runtime_error {
    RasterOverBudget() : std::runtime_error("raster over budget") {}
};

// Decodes a picture file's bytes, read once: its header is checked in these bytes and these same
// bytes are decoded, so a file changed meanwhile cannot pass the limits with one picture and
// decode another. Refused with the user's reason (std::runtime_error) when the bytes are no such
// picture, a side is outside 1..4096, the data end before the pixels the header promises, the
// decoder would need more memory than a sound picture of that size does, or a JPEG's scans or
// corrupt places are past their bound;
// RasterOverBudget when its pixels would take more than max_bytes. Nothing of the pixels is
// allocated before the limits passed.
hmi_svg::RgbaImage DecodeRaster(const std::string& bytes, std::uint64_t max_bytes);
