#pragma once

#include <cstdint>
#include <memory>

// The BMP decoder of stb_image, compiled here alone (no other format, every function of it private
// to this file) with every block of memory it takes counted against an allowance: past it the
// decoder is refused the memory and fails.
namespace bmp_decoder {

struct PixelsDeleter {
    void operator()(unsigned char* pixels) const;
};
using Pixels = std::unique_ptr<unsigned char, PixelsDeleter>;

struct Header {
    int width = 0;
    int height = 0;  // negative for a BMP stored top row first
};

// The picture's size as its header says; false when the bytes are no BMP the decoder knows.
bool ReadHeader(const unsigned char* data, int size, Header& header);

struct Decoded {
    Pixels pixels;  // width x height RGBA, null when the decoder failed
    int width = 0;
    int height = 0;
    bool over_allowance = false;  // failed because it needed more memory than allowed
};

// Decodes to RGBA while the decoder holds at most `allowance` bytes at once.
Decoded DecodeRgba(const unsigned char* data, int size, std::uint64_t allowance);

}  // namespace bmp_decoder
