#include "display/bmp_decoder.h"

#include "display/decoder_allocation.h"

#include <cstddef>
#include <cstring>

namespace {

// Reading a header takes the decoder's state, a few KiB.
constexpr std::uint64_t kHeaderAllowance = 1u << 20;

// The decoder may copy or clear zero bytes at a null pointer, a call the C library does not
// define: nothing is done for nothing.
void* CopyBytes(void* to, const void* from, std::size_t count) {
    return count == 0 ? to : std::memcpy(to, from, count);
}

void* SetBytes(void* to, int value, std::size_t count) { return count == 0 ? to : std::memset(to, value, count); }

}  // namespace

#define STBI_MALLOC(size) decoder_allocation::Allocate(size)
#define STBI_REALLOC(block, size) decoder_allocation::Reallocate(block, size)
#define STBI_FREE(block) decoder_allocation::Free(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// The headers it includes come first: the macros are for the decoder's own calls alone.
#include <assert.h>
#include <emmintrin.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#define memcpy(to, from, count) CopyBytes(to, from, count)
#define memset(to, value, count) SetBytes(to, value, count)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#undef memcpy
#undef memset

namespace bmp_decoder {

void PixelsDeleter::operator()(unsigned char* pixels) const { decoder_allocation::Free(pixels); }

bool ReadHeader(const unsigned char* data, int size, Header& header) {
    const decoder_allocation::Counted counted(kHeaderAllowance);
    int channels = 0;
    return stbi_info_from_memory(data, size, &header.width, &header.height, &channels) != 0;
}

Decoded DecodeRgba(const unsigned char* data, int size, std::uint64_t allowance) {
    Decoded decoded;
    const decoder_allocation::Counted counted(allowance);
    int channels = 0;
    decoded.pixels.reset(stbi_load_from_memory(data, size, &decoded.width, &decoded.height, &channels, 4));
    decoded.over_allowance = !decoded.pixels && counted.refused();
    return decoded;
}

}  // namespace bmp_decoder
