#include "display/bounded_image_decoder.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// What the decoder running on this thread may still take.
struct DecoderMemory {
    std::uint64_t allowance = 0;
    std::uint64_t held = 0;
    bool refused = false;
};

thread_local DecoderMemory* t_memory = nullptr;

// Counts the decoder's memory on this thread while it lives.
class Counted {
public:
    explicit Counted(std::uint64_t allowance) : memory_{allowance, 0, false} { t_memory = &memory_; }
    ~Counted() { t_memory = nullptr; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    bool refused() const { return memory_.refused; }

private:
    DecoderMemory memory_;
};

// Reading a header takes the decoder's state, a few KiB.
constexpr std::uint64_t kHeaderAllowance = 1u << 20;

// Each block carries its size ahead of it, so that a block given back or grown is counted right
// whatever the decoder says of its size; the head keeps the block aligned for any type.
constexpr std::size_t kHead = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

std::size_t SizeOf(void* block) {
    std::size_t size = 0;
    std::memcpy(&size, static_cast<char*>(block) - kHead, sizeof size);
    return size;
}

bool Allowed(std::size_t old_size, std::size_t new_size) {
    if (t_memory == nullptr) return false;
    const std::uint64_t rest = t_memory->held - old_size;
    if (new_size > t_memory->allowance || rest > t_memory->allowance - new_size) {
        t_memory->refused = true;
        return false;
    }
    t_memory->held = rest + new_size;
    return true;
}

void* Store(char* base, std::size_t size) {
    std::memcpy(base, &size, sizeof size);
    return base + kHead;
}

void* DecoderAllocate(std::size_t size) {
    if (!Allowed(0, size)) return nullptr;
    char* base = static_cast<char*>(std::malloc(size + kHead));
    if (base == nullptr) {
        t_memory->held -= size;
        return nullptr;
    }
    return Store(base, size);
}

void* DecoderReallocate(void* block, std::size_t size) {
    if (block == nullptr) return DecoderAllocate(size);
    const std::size_t old_size = SizeOf(block);
    if (!Allowed(old_size, size)) return nullptr;
    char* base = static_cast<char*>(std::realloc(static_cast<char*>(block) - kHead, size + kHead));
    if (base == nullptr) {
        t_memory->held = t_memory->held - size + old_size;
        return nullptr;
    }
    return Store(base, size);
}

void DecoderFree(void* block) {
    if (block == nullptr) return;
    if (t_memory != nullptr) t_memory->held -= SizeOf(block);
    std::free(static_cast<char*>(block) - kHead);
}

// The decoder copies and clears zero bytes at a null pointer, e.g. the data of an empty first IDAT
// chunk, which PNG allows: a call the C library does not define. Nothing is done for nothing.
void* CopyBytes(void* to, const void* from, std::size_t count) {
    return count == 0 ? to : std::memcpy(to, from, count);
}

void* SetBytes(void* to, int value, std::size_t count) { return count == 0 ? to : std::memset(to, value, count); }

}  // namespace

#define STBI_MALLOC(size) DecoderAllocate(size)
#define STBI_REALLOC(block, size) DecoderReallocate(block, size)
#define STBI_FREE(block) DecoderFree(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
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

namespace bounded_decoder {

void PixelsDeleter::operator()(unsigned char* pixels) const { DecoderFree(pixels); }

bool ReadHeader(const unsigned char* data, int size, Header& header) {
    const Counted counted(kHeaderAllowance);
    int channels = 0;
    return stbi_info_from_memory(data, size, &header.width, &header.height, &channels) != 0;
}

Decoded DecodeRgba(const unsigned char* data, int size, std::uint64_t allowance) {
    Decoded decoded;
    const Counted counted(allowance);
    int channels = 0;
    decoded.pixels.reset(stbi_load_from_memory(data, size, &decoded.width, &decoded.height, &channels, 4));
    decoded.over_allowance = !decoded.pixels && counted.refused();
    return decoded;
}

}  // namespace bounded_decoder
