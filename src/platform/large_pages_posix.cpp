#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace hmi::platform {
namespace {

constexpr std::uintptr_t kLargePage = kLargePageBytes;

}  // namespace

void PreferLargePages(void* address, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // Only whole large pages within the range take the advice; the pages around them may hold
    // someone else's data.
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)address;
    (void)bytes;
#endif
}

LargePageMemory::LargePageMemory(std::size_t bytes) {
    if (bytes == 0) return;
    const std::size_t size = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    // Mapped a large page longer, then cut to an aligned run: only an aligned run can take them.
    void* mapped = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > begin) munmap(mapped, aligned - begin);
    const std::uintptr_t end = begin + size + kLargePage;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    data_ = reinterpret_cast<void*>(aligned);
    size_ = size;
    PreferLargePages(data_, size_);
}

LargePageMemory::~LargePageMemory() {
    if (data_ != nullptr) munmap(data_, size_);
}

LargePageMemory::LargePageMemory(LargePageMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargePageMemory& LargePageMemory::operator=(LargePageMemory&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

}  // namespace hmi::platform
