#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/svg/svg_renderer.h"

// JPEG pictures through libjpeg-turbo, held to what a hostile file may cost: no error of the
// library ends the program, a flood of corrupt data or of progressive scans ends the decode, and
// the library's memory is bounded by an allowance checked against the header before any pixel is
// decoded. Every refusal is a std::runtime_error with the user's text, followed by the library's
// own words where it refused.
class JpegReader {
public:
    // Reads the header from `data`, which must outlive the reader; refused with "无法解码图片"
    // when the bytes are no JPEG of grey, RGB, YCbCr, CMYK or YCCK samples.
    JpegReader(const unsigned char* data, std::size_t size);
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    int width() const;
    int height() const;
    // What the library may need at once besides the pixels it decodes into: the coefficients a
    // picture of several scans keeps, and its rows.
    std::uint64_t WorkingBytes() const;

    // Decodes the picture to RGBA (grey and CMYK converted), the library holding at most
    // `allowance` bytes besides the returned pixels. Once only.
    hmi_svg::RgbaImage DecodeRgba(std::uint64_t allowance);

private:
    struct Session;
    std::unique_ptr<Session> session_;
};
