#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace hmi::platform {

void PreferLargePages(void* address, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // Only whole large pages within the range take the advice; the pages around them may hold
    // someone else's data.
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)address;
    (void)bytes;
#endif
}

}  // namespace hmi::platform
