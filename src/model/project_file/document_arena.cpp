#include "model/project_file/document_arena.h"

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

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kLargeBytes = kBlockBytes / 4;

thread_local DocumentArena* current_arena = nullptr;

std::size_t PaddingFor(const std::byte* pointer, std::size_t alignment) {
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  return (alignment - address % alignment) % alignment;
}

}  // namespace

DocumentArena::~DocumentArena() {
  // The heap checks its own bookkeeping on release; give it back the bytes poisoned here.
  for (const auto& block : blocks_) ARENA_UNPOISON(block.get(), kBlockBytes);
}

void DocumentArena::Hold(std::size_t bytes) {
  if (bytes > limit_ || held_ > limit_ - bytes) throw DocumentTooLarge();
  held_ += bytes;
}

void* DocumentArena::Allocate(std::size_t bytes, std::size_t alignment) {
  // Large requests (the buffers of long sequences) get a block of their own, so the rest of the
  // current block is not thrown away.
  if (bytes > kLargeBytes) {
    const std::size_t block_bytes = bytes + alignment;
    Hold(block_bytes);
    std::unique_ptr<std::byte[]> block(new std::byte[block_bytes]);
    void* result = block.get() + PaddingFor(block.get(), alignment);
    large_blocks_.emplace(result, LargeBlock{std::move(block), block_bytes});
    return result;
  }
  std::size_t padding = PaddingFor(next_, alignment);
  if (next_ == nullptr || padding + bytes > left_) {
    Hold(kBlockBytes);
    blocks_.emplace_back(new std::byte[kBlockBytes]);
    next_ = blocks_.back().get();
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
  held_ -= found->second.bytes;
  large_blocks_.erase(found);
}

DocumentArena* CurrentDocumentArena() { return current_arena; }

DocumentArenaScope::DocumentArenaScope(DocumentArena& arena) : previous_(current_arena) {
  current_arena = &arena;
}

DocumentArenaScope::~DocumentArenaScope() { current_arena = previous_; }
