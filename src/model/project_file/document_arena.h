#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

// Memory for one parsed project document: values are placed one after another in blocks and
// released a section at a time, or all at once with the arena. A document at the object caps
// holds millions of small values; handing them back to the heap one by one took as long as
// parsing them.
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
    // Small pieces stay until their section goes; a large one (the buffer of a long sequence,
    // outgrown while it is read) has a block of its own, which is freed at once.
    void Release(void* pointer, std::size_t bytes) noexcept;

    // What is allocated from now on belongs to a new section, until EndSection returns to the
    // arena's first one; ReleaseSection frees a section's memory whole. A reader releases a record
    // collection's values as soon as it has read them.
    std::size_t BeginSection();
    void EndSection();
    void ReleaseSection(std::size_t section) noexcept;

    // Bytes of the blocks the arena holds now, and the most it may hold.
    std::size_t bytes_held() const { return held_; }
    std::size_t limit() const { return limit_; }

private:
    struct Block {
        std::unique_ptr<std::byte[]> memory;
        std::size_t bytes;
        std::size_t section;
    };

    void Hold(std::size_t bytes);
    void Free(Block& block) noexcept;
    void SwitchSection(std::size_t section);

    std::vector<Block> blocks_;
    std::unordered_map<void*, Block> large_blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t held_ = 0;
    std::size_t limit_;
    std::size_t section_ = 0;
    std::size_t sections_ = 1;
};

// A document that needs more memory than its arena may hold.
class DocumentTooLarge : public std::runtime_error {
public:
    DocumentTooLarge() : std::runtime_error("document needs more memory than allowed") {}
};
