#pragma once

#include <cstddef>
#include <cstdint>

// The memory functions handed to the picture decoders (stb_image's, libspng's): every block they
// take on this thread is counted against the allowance of the decode running on it, and refused
// past it, so data that inflate far beyond the pixels their header promises cost no more than that.
namespace decoder_allocation {

// Counts the decoder's blocks on this thread while it lives; outside one every block is refused.
// One decode keeps one, so that a block taken early and given back later is counted by the same.
class Counted {
public:
    explicit Counted(std::uint64_t allowance);
    // Raises or lowers the allowance for the blocks taken from now on.
    void Allow(std::uint64_t allowance) { allowance_ = allowance; }
    ~Counted();
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    // Whether a block was refused for the allowance.
    bool refused() const;

private:
    std::uint64_t allowance_;
    std::uint64_t held_ = 0;
    bool refused_ = false;
    Counted* outer_;
    friend struct Books;
};

void* Allocate(std::size_t size);
void* AllocateZeroed(std::size_t count, std::size_t size);
void* Reallocate(void* block, std::size_t size);
void Free(void* block);

}  // namespace decoder_allocation
