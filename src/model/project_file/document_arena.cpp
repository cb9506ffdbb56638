#include "model/project_file/document_arena.h"

#include <cstdint>
#include <utility>

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kLargeBytes = kBlockBytes / 4;

thread_local DocumentArena* current_arena = nullptr;

std::size_t PaddingFor(const std::byte* pointer, std::size_t alignment) {
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  return (alignment - address % alignment) % alignment;
}

}  // namespace

void* DocumentArena::Allocate(std::size_t bytes, std::size_t alignment) {
  // Large requests (the buffers of long sequences) get a block of their own, so the rest of the
  // current block is not thrown away.
  if (bytes > kLargeBytes) {
    std::unique_ptr<std::byte[]> block(new std::byte[bytes + alignment]);
    void* result = block.get() + PaddingFor(block.get(), alignment);
    large_blocks_.emplace(result, std::move(block));
    return result;
  }
  std::size_t padding = PaddingFor(next_, alignment);
  if (next_ == nullptr || padding + bytes > left_) {
    blocks_.emplace_back(new std::byte[kBlockBytes]);
    next_ = blocks_.back().get();
    left_ = kBlockBytes;
    padding = PaddingFor(next_, alignment);
  }
  std::byte* result = next_ + padding;
  next_ = result + bytes;
  left_ -= padding + bytes;
  return result;
}

void DocumentArena::Release(void* pointer, std::size_t bytes) noexcept {
  if (bytes > kLargeBytes) large_blocks_.erase(pointer);
}

DocumentArena* CurrentDocumentArena() { return current_arena; }

DocumentArenaScope::DocumentArenaScope(DocumentArena& arena) : previous_(current_arena) {
  current_arena = &arena;
}

DocumentArenaScope::~DocumentArenaScope() { current_arena = previous_; }
