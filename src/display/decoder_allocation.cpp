#include "display/decoder_allocation.h"

#include <cstdlib>
#include <cstring>

#include "platform/large_pages.h"

namespace decoder_allocation {

namespace {

thread_local Counted* t_counted = nullptr;

// Each block carries its size ahead of it, so that a block given back or grown is counted right
// whatever the decoder says of its size; the head keeps the block aligned for any type.
constexpr std::size_t kHead = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

std::size_t SizeOf(void* block) {
    std::size_t size = 0;
    std::memcpy(&size, static_cast<char*>(block) - kHead, sizeof size);
    return size;
}

void* Store(char* base, std::size_t size) {
    std::memcpy(base, &size, sizeof size);
    return base + kHead;
}

}  // namespace

// The counts of the decode on this thread, kept by the memory functions alone.
struct Books {
    static bool Take(std::size_t old_size, std::size_t new_size) {
        Counted* counted = t_counted;
        if (counted == nullptr) return false;
        const std::uint64_t rest = counted->held_ - old_size;
        if (new_size > counted->allowance_ || rest > counted->allowance_ - new_size) {
            counted->refused_ = true;
            return false;
        }
        counted->held_ = rest + new_size;
        return true;
    }
    static void Give(std::size_t size) {
        if (t_counted != nullptr) t_counted->held_ -= size;
    }
};

Counted::Counted(std::uint64_t allowance) : allowance_(allowance), outer_(t_counted) { t_counted = this; }

Counted::~Counted() { t_counted = outer_; }

bool Counted::refused() const { return refused_; }

void* Allocate(std::size_t size) {
    if (size > SIZE_MAX - kHead || !Books::Take(0, size)) return nullptr;
    char* base = static_cast<char*>(std::malloc(size + kHead));
    if (base == nullptr) {
        Books::Give(size);
        return nullptr;
    }
    // The one large block a decoder takes is the picture's pixels (stb_image's), written once from start
    // to end; smaller blocks hold no whole large page and take no advice.
    hmi::platform::PreferLargePages(base, size + kHead);
    return Store(base, size);
}

void* AllocateZeroed(std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* block = Allocate(count * size);
    if (block != nullptr) std::memset(block, 0, count * size);
    return block;
}

void* Reallocate(void* block, std::size_t size) {
    if (block == nullptr) return Allocate(size);
    const std::size_t old_size = SizeOf(block);
    if (size > SIZE_MAX - kHead || !Books::Take(old_size, size)) return nullptr;
    char* base = static_cast<char*>(std::realloc(static_cast<char*>(block) - kHead, size + kHead));
    if (base == nullptr) {
        Books::Give(size);
        Books::Take(0, old_size);
        return nullptr;
    }
    return Store(base, size);
}

void Free(void* block) {
    if (block == nullptr) return;
    Books::Give(SizeOf(block));
    std::free(static_cast<char*>(block) - kHead);
}

}  // namespace decoder_allocation
