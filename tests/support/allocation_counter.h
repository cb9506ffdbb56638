#pragma once

#include <cstdlib>
#include <new>

// Counts this thread's allocations, so a test can show what a call allocates. The replacement
// operators are definitions: include this from exactly one source of a test program. Out of
// line, so that the compiler pairs each free with this malloc and not with new.
inline thread_local long allocations = 0;

__attribute__((noinline)) void* operator new(std::size_t size) {
    ++allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept { std::free(block); }
