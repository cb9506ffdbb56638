#include "display/raster_decode.h"

#include <climits>
#include <cstring>

#include "display/bmp_decoder.h"
#include "display/jpeg_decoder.h"
#include "display/picture_pixels.h"
#include "display/picture_refusals.h"
#include "display/png_decoder.h"

namespace {

using picture_refusals::kDecoderMemory;
using picture_refusals::kPixelsUnreadable;
using picture_refusals::kSize;
using picture_refusals::kUndecodable;

const unsigned char* Data(const std::string& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

std::uint32_t ReadLittleEndian32(const unsigned char* at) {
    return (std::uint32_t{at[3]} << 24) | (std::uint32_t{at[2]} << 16) | (std::uint32_t{at[1]} << 8) | at[0];
}

std::uint16_t ReadLittleEndian16(const unsigned char* at) {
    return static_cast<std::uint16_t>((std::uint16_t{at[1]} << 8) | at[0]);
}

bool IsPng(const std::string& bytes) { return bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

bool IsJpeg(const std::string& bytes) {
    return bytes.size() >= 3 && Data(bytes)[0] == 0xFF && Data(bytes)[1] == 0xD8 && Data(bytes)[2] == 0xFF;
}

// The BMP header size tells its layout: 12 is the old one with 16-bit sides.
std::uint32_t BmpHeaderSize(const std::string& bytes) {
    if (bytes.size() < 18 || bytes.compare(0, 2, "BM") != 0) return 0;
    const std::uint32_t header = ReadLittleEndian32(Data(bytes) + 14);
    return header == 12 || header == 40 || header == 56 || header == 108 || header == 124 ? header : 0;
}

// Each format goes to a decoder of its own; the BMP header size is exactly what the BMP decoder
// tests for.
bool HasAllowedSignature(const std::string& bytes) {
    return IsPng(bytes) || IsJpeg(bytes) || BmpHeaderSize(bytes) != 0;
}

// A BMP header that declares no pixels: the decoder calls that undecodable, but the user's fault
// is the picture's size.
bool DeclaresNoPixels(const std::string& bytes) {
    if (bytes.size() >= 26 && BmpHeaderSize(bytes) != 0)
        return ReadLittleEndian32(Data(bytes) + 18) == 0 || ReadLittleEndian32(Data(bytes) + 22) == 0;
    return false;
}

// Whether the bytes hold all the pixel data their header promises. The decoder reads missing
// bytes of a BMP or JPEG as zeros and shows a black or grey picture; a PNG's compressed stream
// must end in its own data, so its decoder refuses a cut one itself.
bool HoldsPromisedData(const std::string& bytes, int width, int height) {
    const std::uint32_t header = BmpHeaderSize(bytes);
    if (header != 0) {
        if (bytes.size() < 14u + header) return false;
        const unsigned char* data = Data(bytes);
        const std::uint32_t compression = header == 12 ? 0 : ReadLittleEndian32(data + 30);
        // Run-length coded rows have no fixed size; the decoder refuses them anyway.
        if (compression != 0 && compression != 3 && compression != 6) return true;
        const std::uint64_t bits = header == 12 ? ReadLittleEndian16(data + 24) : ReadLittleEndian16(data + 28);
        const std::uint64_t row = (static_cast<std::uint64_t>(width) * bits + 31u) / 32u * 4u;
        return ReadLittleEndian32(data + 10) + row * static_cast<std::uint64_t>(height) <= bytes.size();
    }
    if (IsJpeg(bytes)) {
        // The entropy-coded data never holds the end-of-image marker (a 0xFF there is followed by
        // 0x00 or a restart number): a picture cut anywhere after its first scan began lacks it.
        const std::size_t scan = bytes.find("\xFF\xDA");
        return scan != std::string::npos && bytes.find("\xFF\xD9", scan + 2) != std::string::npos;
    }
    return true;
}

// What the BMP decoder holds at once: the picture in RGBA, and its state.
std::uint64_t BmpDecoderBytes(int width, int height) { return RgbaBytes(width, height) + (1u << 20); }

// The limits a picture's header passes before any of its pixels is decoded.
void CheckLimits(const std::string& bytes, int width, int height, std::uint64_t max_bytes) {
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) throw std::runtime_error(kSize);
    if (RgbaBytes(width, height) > max_bytes) throw RasterOverBudget();
    if (!HoldsPromisedData(bytes, width, height)) throw std::runtime_error(kPixelsUnreadable);
}

hmi_svg::RgbaImage DecodeBmp(const std::string& bytes, int width, int height) {
    bmp_decoder::Decoded decoded =
        bmp_decoder::DecodeRgba(Data(bytes), static_cast<int>(bytes.size()), BmpDecoderBytes(width, height));
    if (decoded.over_allowance) throw std::runtime_error(kDecoderMemory);
    // The decoder reads the same header from the same bytes; a different answer is a decoder
    // fault, never shown.
    if (!decoded.pixels || decoded.width != width || decoded.height != height)
        throw std::runtime_error(kPixelsUnreadable);
    hmi_svg::RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels = NewPicturePixels(width, height);
    std::memcpy(image.pixels.data(), decoded.pixels.get(), image.pixels.size());
    return image;
}

}  // namespace

RasterDecode::RasterDecode(const std::string& bytes, std::uint64_t max_bytes) : bytes_(bytes) {
    if (!HasAllowedSignature(bytes) || bytes.size() > INT_MAX) throw std::runtime_error(kUndecodable);
    if (IsJpeg(bytes)) {
        jpeg_ = std::make_unique<JpegReader>(Data(bytes), bytes.size());
        width_ = jpeg_->width();
        height_ = jpeg_->height();
    } else if (IsPng(bytes)) {
        png_ = std::make_unique<PngReader>(Data(bytes), bytes.size());
        width_ = png_->width();
        height_ = png_->height();
    } else {
        bmp_decoder::Header header;
        if (!bmp_decoder::ReadHeader(Data(bytes), static_cast<int>(bytes.size()), header)) {
            if (DeclaresNoPixels(bytes)) throw std::runtime_error(kSize);
            throw std::runtime_error(kUndecodable);
        }
        width_ = header.width;
        // A BMP stored top row first declares a negative height.
        height_ = header.height < 0 && header.height != INT_MIN ? -header.height : header.height;
    }
    CheckLimits(bytes, width_, height_, max_bytes);
}

RasterDecode::~RasterDecode() = default;

std::uint64_t RasterDecode::MemoryBytes() const {
    const std::uint64_t decoder = jpeg_  ? jpeg_->WorkingBytes()
                                  : png_ ? png_->WorkingBytes()
                                         : BmpDecoderBytes(width_, height_);
    return bytes_.size() + RgbaBytes(width_, height_) + decoder;
}

hmi_svg::RgbaImage RasterDecode::Decode() {
    if (jpeg_) return jpeg_->DecodeRgba(jpeg_->WorkingBytes());
    if (png_) return png_->DecodeRgba();
    return DecodeBmp(bytes_, width_, height_);
}

hmi_svg::RgbaImage DecodeRaster(const std::string& bytes, std::uint64_t max_bytes) {
    return RasterDecode(bytes, max_bytes).Decode();
}
