#pragma once

#include <cstddef>

namespace hmi::platform {

// Buffers from this size on are given large pages of their own; smaller ones come from the heap.
inline constexpr std::size_t kLargeBufferBytes = std::size_t{256} << 10;

// A buffer of `bytes`, or nullptr when none could be had. From kLargeBufferBytes on it starts at a
// large page and is mapped in large pages where it fills them (LargePageMemory written whole): a
// buffer of megabytes written for the first time then costs a few page faults, not one every few
// kilobytes, wherever it begins. Memory the heap hands out for such a buffer starts part-way through
// a large page, and the part before the first whole one (up to two megabytes) is mapped small. Any
// thread.
void* AllocateBuffer(std::size_t bytes);

// Frees a buffer from AllocateBuffer, or nothing for nullptr. Any thread.
void FreeBuffer(void* address);

}  // namespace hmi::platform
