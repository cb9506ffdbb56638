#include "model/project_file/document_arena.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ARENA_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define ARENA_POISON(address, size) ((void)(address), (void)(size))
#define ARENA_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Blocks small enough for the heap to hand a released one to the records read next.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kLargeBytes = kBlockBytes / 4;

std::size_t PaddingFor(const std::byte* pointer, std::size_t alignment) {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    return (alignment - address % alignment) % alignment;
}

}  // namespace

DocumentArena::~DocumentArena() {
    // The heap checks its own bookkeeping on release; give it back the bytes poisoned here.
    for (Block& block : blocks_) Free(block);
}

void DocumentArena::Hold(std::size_t bytes) {
    if (bytes > limit_ || held_ > limit_ - bytes) throw DocumentTooLarge();
    held_ += bytes;
}

void DocumentArena::Free(Block& block) noexcept {
    if (!block.memory) return;
    ARENA_UNPOISON(block.memory.get(), block.bytes);
    block.memory.reset();
    held_ -= block.bytes;
}

void* DocumentArena::Allocate(std::size_t bytes, std::size_t alignment) {
    // Large requests (the runs of long sequences) get a block of their own, so the rest of the
    // current block is not thrown away.
    if (bytes > kLargeBytes) {
        const std::size_t block_bytes = bytes + alignment;
        Hold(block_bytes);
        Block block{std::unique_ptr<std::byte[]>(new std::byte[block_bytes]), block_bytes, section_};
        void* result = block.memory.get() + PaddingFor(block.memory.get(), alignment);
        large_blocks_.emplace(result, std::move(block));
        return result;
    }
    std::size_t padding = PaddingFor(next_, alignment);
    if (next_ == nullptr || padding + bytes > left_) {
        Hold(kBlockBytes);
        blocks_.push_back({std::unique_ptr<std::byte[]>(new std::byte[kBlockBytes]), kBlockBytes, section_});
        next_ = blocks_.back().memory.get();
        left_ = kBlockBytes;
        ARENA_POISON(next_, left_);
        padding = PaddingFor(next_, alignment);
    }
    std::byte* result = next_ + padding;
    ARENA_UNPOISON(result, bytes);
    next_ = result + bytes;
    left_ -= padding + bytes;
    return result;
}

void DocumentArena::Release(void* pointer, std::size_t bytes) noexcept {
    if (bytes <= kLargeBytes) {
        // Freed for good: a later read through a stale pointer is reported.
        ARENA_POISON(pointer, bytes);
        return;
    }
    const auto found = large_blocks_.find(pointer);
    if (found == large_blocks_.end()) return;
    Free(found->second);
    large_blocks_.erase(found);
}

void DocumentArena::SwitchSection(std::size_t section) {
    // The current block stays with the section that filled it.
    section_ = section;
    next_ = nullptr;
    left_ = 0;
}

std::size_t DocumentArena::BeginSection() {
    SwitchSection(sections_++);
    return section_;
}

void DocumentArena::EndSection() { SwitchSection(0); }

void DocumentArena::ReleaseSection(std::size_t section) noexcept {
    if (section == section_) SwitchSection(0);
    for (Block& block : blocks_) {
        if (block.section == section) Free(block);
    }
    std::erase_if(blocks_, [](const Block& block) { return !block.memory; });
    for (auto it = large_blocks_.begin(); it != large_blocks_.end();) {
        if (it->second.section == section) {
            Free(it->second);
            it = large_blocks_.erase(it);
        } else {
            ++it;
        }
    }
}
