#include "display/png_decoder.h"

#include <spng.h>

#include <stdexcept>

#include "display/decoder_allocation.h"
#include "display/picture_pixels.h"
#include "display/picture_refusals.h"

namespace {

// The ancillary chunks the library keeps (text, colour profile, Exif), together; a picture's own
// data need none of them.
constexpr std::size_t kChunkCacheBytes = 4u << 20;
// No chunk is larger than the largest picture file.
constexpr std::size_t kChunkBytes = 32u << 20;
// The library's state and its inflate window, a few tens of KiB, and the header's reading.
constexpr std::uint64_t kStateBytes = 1u << 20;
// The rows the library keeps at once, at their widest (16-bit RGBA): the current and previous
// scanline, the unfiltered row, the row being converted and its spare.
constexpr std::uint64_t kRowsHeld = 8;

}  // namespace

struct PngReader::Session {
    // Declared first: the library's blocks are counted until the context is freed.
    decoder_allocation::Counted counted{kStateBytes};
    spng_alloc alloc{&decoder_allocation::Allocate, &decoder_allocation::Reallocate,
                     &decoder_allocation::AllocateZeroed, &decoder_allocation::Free};
    spng_ctx* context = nullptr;
    spng_ihdr header{};

    Session() = default;
    ~Session() { spng_ctx_free(context); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The library's error, or 0 once the header was read within the limits.
    int ReadHeader(const unsigned char* data, std::size_t size) {
        // Checksums are not checked: a picture whose data are sound shows, as other viewers show it.
        context = spng_ctx_new2(&alloc, SPNG_CTX_IGNORE_ADLER32);
        if (context == nullptr) return SPNG_EMEM;
        spng_set_crc_action(context, SPNG_CRC_USE, SPNG_CRC_USE);
        spng_set_image_limits(context, kMaxPictureSide, kMaxPictureSide);
        spng_set_chunk_limits(context, kChunkBytes, kChunkCacheBytes);
        if (const int error = spng_set_png_buffer(context, data, size); error != 0) return error;
        return spng_get_ihdr(context, &header);
    }
};

PngReader::PngReader(const unsigned char* data, std::size_t size) : session_(std::make_unique<Session>()) {
    const int error = session_->ReadHeader(data, size);
    if (error == 0) return;
    if (error == SPNG_EWIDTH || error == SPNG_EHEIGHT || error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT)
        throw std::runtime_error(picture_refusals::kSize);
    throw std::runtime_error(picture_refusals::kUndecodable);
}

PngReader::~PngReader() = default;

int PngReader::width() const { return static_cast<int>(session_->header.width); }

int PngReader::height() const { return static_cast<int>(session_->header.height); }

std::uint64_t PngReader::WorkingBytes() const {
    return kStateBytes + kChunkCacheBytes + kRowsHeld * (static_cast<std::uint64_t>(width()) * 8u + 1u);
}

hmi_svg::RgbaImage PngReader::DecodeRgba() {
    hmi_svg::RgbaImage image;
    image.width = width();
    image.height = height();
    image.pixels = NewPicturePixels(image.width, image.height);
    session_->counted.Allow(WorkingBytes());
    const int error = spng_decode_image(session_->context, image.pixels.data(), image.pixels.size(), SPNG_FMT_RGBA8,
                                        SPNG_DECODE_TRNS);
    if (error == 0) return image;
    if ((error == SPNG_EMEM && session_->counted.refused()) || error == SPNG_ECHUNK_LIMITS)
        throw std::runtime_error(picture_refusals::kDecoderMemory);
    throw std::runtime_error(picture_refusals::kPixelsUnreadable);
}
