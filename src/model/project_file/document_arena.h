#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

// Memory for one parsed project document: values are placed one after another in large blocks
// and all released at once with the arena. A document at the object caps holds millions of small
// values; handing them back to the heap one by one took as long as parsing them.
//
// Under AddressSanitizer the part of each block not handed out yet is poisoned, so a read past the
// end of a parsed value is reported instead of reading the next value's bytes.
class DocumentArena {
 public:
  // `limit` caps the bytes the arena holds at once: a hostile document is refused while it is
  // parsed, before it can take the machine's memory.
  explicit DocumentArena(std::size_t limit = static_cast<std::size_t>(-1)) : limit_(limit) {}
  ~DocumentArena();
  DocumentArena(const DocumentArena&) = delete;
  DocumentArena& operator=(const DocumentArena&) = delete;

  // Throws DocumentTooLarge when the limit would be passed.
  void* Allocate(std::size_t bytes, std::size_t alignment);
  // Small pieces stay until the arena goes; a large one (the buffer of a long sequence, outgrown
  // while it is read) has a block of its own, which is freed at once.
  void Release(void* pointer, std::size_t bytes) noexcept;

  // Bytes of the blocks the arena holds now, and the most it may hold.
  std::size_t bytes_held() const { return held_; }
  std::size_t limit() const { return limit_; }

 private:
  void Hold(std::size_t bytes);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  struct LargeBlock {
    std::unique_ptr<std::byte[]> memory;
    std::size_t bytes;
  };
  std::unordered_map<void*, LargeBlock> large_blocks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t held_ = 0;
  std::size_t limit_;
};

// A document that needs more memory than its arena may hold.
class DocumentTooLarge : public std::runtime_error {
 public:
  DocumentTooLarge() : std::runtime_error("document needs more memory than allowed") {}
};

// The arena that DocumentArenaAllocator uses on this thread, or nullptr outside every scope.
DocumentArena* CurrentDocumentArena();

// Makes `arena` the current one on this thread for the lifetime of the scope.
class DocumentArenaScope {
 public:
  explicit DocumentArenaScope(DocumentArena& arena);
  ~DocumentArenaScope();
  DocumentArenaScope(const DocumentArenaScope&) = delete;
  DocumentArenaScope& operator=(const DocumentArenaScope&) = delete;

 private:
  DocumentArena* previous_;
};

// A stateless allocator, as the JSON library default-constructs its allocators. Inside a scope it
// takes memory from the current arena and gives it back there; outside every scope it is the
// ordinary heap. A value allocated inside a scope must therefore never be changed or destroyed
// outside it: the arena's owner releases it whole instead.
template <typename T>
struct DocumentArenaAllocator {
  using value_type = T;

  DocumentArenaAllocator() noexcept = default;
  template <typename U>
  DocumentArenaAllocator(const DocumentArenaAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (DocumentArena* arena = CurrentDocumentArena()) {
      return static_cast<T*>(arena->Allocate(count * sizeof(T), alignof(T)));
    }
    return std::allocator<T>().allocate(count);
  }

  void deallocate(T* pointer, std::size_t count) noexcept {
    if (DocumentArena* arena = CurrentDocumentArena()) {
      arena->Release(pointer, count * sizeof(T));
    } else {
      std::allocator<T>().deallocate(pointer, count);
    }
  }

  template <typename U>
  bool operator==(const DocumentArenaAllocator<U>&) const noexcept {
    return true;
  }
};
