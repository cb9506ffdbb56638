#pragma once

#include <cstddef>

#if defined(_MSC_VER)
#include <xmmintrin.h>
#endif

// Always inlined: the compiler takes a function that only prefetches for one without effects
// and drops calls to it.
#if defined(_MSC_VER)
#define HMI_PREFETCH_INLINE __forceinline
#else
#define HMI_PREFETCH_INLINE [[gnu::always_inline]] inline
#endif

namespace hmi::platform {

// Asks the processor to start loading `bytes` bytes from `address` into its caches, for a read
// soon after; a hint only, never a fault, whatever the address.
HMI_PREFETCH_INLINE void PrefetchForReading(const void* address, std::size_t bytes) {
    constexpr std::size_t kCacheLine = 64;
    const char* first = static_cast<const char*>(address);
    for (std::size_t offset = 0; offset < bytes; offset += kCacheLine) {
#if defined(_MSC_VER)
        _mm_prefetch(first + offset, _MM_HINT_T0);
#else
        __builtin_prefetch(first + offset, 0, 3);
#endif
    }
}

}  // namespace hmi::platform
