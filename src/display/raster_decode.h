#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "display/svg/svg_renderer.h"

// PNG, JPEG and BMP files, chosen by their first bytes whatever the extension says; no other
// format reaches a decoder.

// The size a file's header declares, read without its pixels, or why the file is no picture.
// A header that declares no pixels gives the size 0 x 0.
struct RasterHeader {
    int width = 0;
    int height = 0;
    std::string refusal;  // empty when the header was read
};
RasterHeader ReadRasterHeader(const std::filesystem::path& path);

// The file's pixels, read whole (file_bytes long) and decoded; the slow part, kept off the frame.
// Throws std::runtime_error with the user's reason when the file is no longer what its header
// said (width x height) or its pixels do not decode.
hmi_svg::RgbaImage DecodeRasterPixels(const std::filesystem::path& path, std::uintmax_t file_bytes, int width,
                                      int height);
