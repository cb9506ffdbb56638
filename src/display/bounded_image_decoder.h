#pragma once

#include <cstdint>
#include <memory>

// The PNG and BMP decoders of stb_image, compiled here alone (no other format, every function of
// it private to this file) with every block of memory they take counted against an allowance:
// past it the decoder is refused the memory and fails. Data that inflate far beyond the pixels
// their header promises (a few megabytes of PNG that unpack to gigabytes) cost no more than the
// allowance.
namespace bounded_decoder {

struct PixelsDeleter {
    void operator()(unsigned char* pixels) const;
};
using Pixels = std::unique_ptr<unsigned char, PixelsDeleter>;

struct Header {
    int width = 0;
    int height = 0;  // negative for a BMP stored top row first
};

// The picture's size as its header says; false when the bytes are no PNG or BMP the decoder knows.
bool ReadHeader(const unsigned char* data, int size, Header& header);

struct Decoded {
    Pixels pixels;  // width x height RGBA, null when the decoder failed
    int width = 0;
    int height = 0;
    bool over_allowance = false;  // failed because it needed more memory than allowed
};

// Decodes to RGBA while the decoder holds at most `allowance` bytes at once.
Decoded DecodeRgba(const unsigned char* data, int size, std::uint64_t allowance);

}  // namespace bounded_decoder
