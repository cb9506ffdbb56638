#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/svg/svg_renderer.h"

// PNG pictures through libspng, held to what a hostile file may cost: sides beyond 4096 are refused
// from the header, the ancillary chunks it keeps are bounded, and every block of memory the library
// takes is counted against an allowance. Every refusal is a std::runtime_error with the user's
// text.
class PngReader {
public:
    // Reads the header from `data`, which must outlive the reader; refused with "无法解码图片", or
    // "图片尺寸上限4096×4096" when a side is 0 or beyond 4096.
    PngReader(const unsigned char* data, std::size_t size);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    int width() const;
    int height() const;
    // What the library may hold at once besides the pixels it decodes into.
    std::uint64_t WorkingBytes() const;

    // Decodes the picture to RGBA (transparency chunks applied), the library holding at most
    // WorkingBytes() besides the returned pixels. Once only.
    hmi_svg::RgbaImage DecodeRgba();

private:
    struct Session;
    std::unique_ptr<Session> session_;
};
