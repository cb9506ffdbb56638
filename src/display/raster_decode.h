#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "display/svg/svg_renderer.h"

// PNG, JPEG and BMP pictures, chosen by their first bytes whatever the file's extension says; no
// other format reaches a decoder.

// The picture's pixels would take more than the budget the caller named.
struct RasterOverBudget : std::runtime_error {
    RasterOverBudget() : std::runtime_error("raster over budget") {}
};

class JpegReader;
class PngReader;

// One picture file's bytes, read once: its header is checked in these bytes and these same bytes
// are decoded, so a file changed meanwhile cannot pass the limits with one picture and decode
// another. The constructor refuses with the user's reason (std::runtime_error) when the bytes are
// no such picture, a side is outside 1..4096, or the data end before the pixels the header
// promises; RasterOverBudget when its pixels would take more than max_bytes. Nothing of the
// pixels is allocated before the limits passed.
class RasterDecode {
public:
    // `bytes` must outlive the decode.
    RasterDecode(const std::string& bytes, std::uint64_t max_bytes);
    ~RasterDecode();
    RasterDecode(const RasterDecode&) = delete;
    RasterDecode& operator=(const RasterDecode&) = delete;

    // The most the decode holds at once: the file's bytes, the pixels it returns and the
    // decoder's own memory, which the decoder is refused past.
    std::uint64_t MemoryBytes() const;
    // Refused with the user's reason when the decoder would need more memory than MemoryBytes
    // allows ("图片解码所需内存超过上限"), the pixels are unreadable, or a JPEG's scans or corrupt
    // places are past their bound. Once only.
    hmi_svg::RgbaImage Decode();

private:
    const std::string& bytes_;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<JpegReader> jpeg_;
    std::unique_ptr<PngReader> png_;
};

// Checks and decodes in one step, as above.
hmi_svg::RgbaImage DecodeRaster(const std::string& bytes, std::uint64_t max_bytes);

// The bytes of a picture of that size in RGBA, in 64 bits so no size wraps.
inline std::uint64_t RgbaBytes(int width, int height) {
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
}
