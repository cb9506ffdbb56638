#pragma once

#include <cstddef>

namespace hmi::platform {

// The system's large page: LargePageMemory begins at a multiple of it.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// Asks the system to back the untouched memory from `address` on with large pages where it can:
// a buffer of tens of megabytes written for the first time otherwise takes a page fault every
// few kilobytes, which on a virtual machine costs more than the writing. A hint only: memory it
// cannot apply to is left as it was.
void PreferLargePages(void* address, std::size_t bytes);

// Asks the system to back the untouched whole large pages from `address` on with small pages: memory
// written ahead a step at a time between frames, where the first write of a large page finds and
// zeroes two megabytes at once, which on a loaded machine took tens of milliseconds. A hint only.
void PreferSmallPages(void* address, std::size_t bytes);

// Maps `bytes` of large pages and has a thread of its own write each of them once, so that the
// LargePageMemory made next takes memory the system has already found and zeroed: what a frame
// would otherwise wait for at its first write. Called while a project opens, before its page is
// shown. What is not taken within a few seconds is given back. Replaces what an earlier call left.
void PrepareLargePages(std::size_t bytes);
// Waits until the pages PrepareLargePages mapped are written.
void AwaitPreparedLargePages();

// How memory is to be written: whole, as a buffer filled from its start; or in part, as a table
// of room for every id that a small page uses a few entries of.
enum class PageUse { kWrittenWhole, kWrittenInPart };

// Memory of its own, aligned to the system's large pages and, where it is written whole, asking to
// be backed by them: the first write to a buffer of megabytes then costs a few page faults instead
// of one every few kilobytes, which on a virtual machine cost more than the writing. A large page
// costs the first write the finding and zeroing of all of its two megabytes, on a virtual machine
// at times for milliseconds, so memory written only in part, and the large page a buffer reaches
// into only in part, is left to small pages. Memory taken from the pages prepared costs neither.
// Memory the heap hands out lies among pages already mapped small, so it rarely gets large pages
// however it is advised.
class LargePageMemory {
public:
    LargePageMemory() = default;
    // `bytes` of memory not yet used, rounded up to whole large pages, from the pages prepared while
    // they last, then mapped anew, asking for large pages only for the whole ones within `bytes`
    // written whole; empty when none could be had.
    explicit LargePageMemory(std::size_t bytes, PageUse use = PageUse::kWrittenWhole);
    // `bytes` rounded up to whole large pages, only from the pages prepared: empty when fewer are
    // left. For memory small enough to come from the heap, which in a page's opening frame would be
    // written for the first time a small page at a time.
    static LargePageMemory Prepared(std::size_t bytes);
    ~LargePageMemory();
    LargePageMemory(LargePageMemory&& other) noexcept;
    LargePageMemory& operator=(LargePageMemory&& other) noexcept;
    LargePageMemory(const LargePageMemory&) = delete;
    LargePageMemory& operator=(const LargePageMemory&) = delete;

    void* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace hmi::platform
