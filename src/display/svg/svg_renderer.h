#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace hmi_svg {

// A bitmap of straight-alpha RGBA pixels, rows top to bottom without gaps.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Sanitises the file's bytes and renders the document at its own size, rounded up to whole
// pixels. Throws std::runtime_error with the sanitiser's or the renderer's reason.
RgbaImage RenderRgba(const std::string& svg);
// As above; check_size sees the pixel size first and may throw to refuse it before any pixel
// is allocated.
RgbaImage RenderRgba(const std::string& svg, const std::function<void(int width, int height)>& check_size);

// Renders a document that already passed the sanitiser, its own size stretched onto
// width x height pixels (each 1..4096).
RgbaImage RenderSanitizedRgba(const std::string& sanitized, int width, int height);

// The two above writing the pixels to the start of `out` instead of an image of their own; a
// picture larger than `out` is refused ("SVG渲染失败"). Each returns the picture's size.
struct PixelSize {
    int width = 0;
    int height = 0;
};
PixelSize RenderRgbaInto(const std::string& svg, const std::function<void(int width, int height)>& check_size,
                         std::span<std::uint8_t> out);
PixelSize RenderSanitizedRgbaInto(const std::string& sanitized, int width, int height, std::span<std::uint8_t> out);

}  // namespace hmi_svg
