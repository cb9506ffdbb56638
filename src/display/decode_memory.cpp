/*
 * Keeps one count of reserved bytes, guarded by a mutex, that decodes on several threads draw
 * from. Reserve blocks until its bytes fit and returns a Hold, which can grow or shrink its share
 * and gives back the rest when destroyed. A Hold keeps a plain pointer to its DecodeMemory, which
 * must therefore outlive it.
 */
#include "display/decode_memory.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "display/picture_refusals.h"

DecodeMemory& DecodeMemory::Program() {
    // Never destroyed: a decode left running on a hung file may end after the program's statics.
    static DecodeMemory* const program = new DecodeMemory(kProgramBytes);
    return *program;
}

DecodeMemory::Hold DecodeMemory::Reserve(std::uint64_t bytes) {
    // Must precede the wait, whose bytes_ - bytes would otherwise wrap around; for 100 of 256
    // bytes it waits until held_ is at most 156.
    if (bytes > bytes_) throw std::runtime_error(picture_refusals::kDecoderMemory);
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [&] { return held_ <= bytes_ - bytes; });
    held_ += bytes;
    peak_held_ = std::max(peak_held_, held_);
    return Hold(this, bytes);
}

std::uint64_t DecodeMemory::held() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

std::uint64_t DecodeMemory::peak_held() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return peak_held_;
}

DecodeMemory::Hold::Hold(Hold&& other) noexcept
    : memory_(std::exchange(other.memory_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

DecodeMemory::Hold& DecodeMemory::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        Release();
        memory_ = std::exchange(other.memory_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

DecodeMemory::Hold::~Hold() { Release(); }

bool DecodeMemory::Hold::TryGrowTo(std::uint64_t bytes) {
    if (bytes <= bytes_) return true;
    const std::lock_guard<std::mutex> lock(memory_->mutex_);
    const std::uint64_t more = bytes - bytes_;
    // Subtracting from the limit avoids an overflowing sum; a refusal leaves the hold as it was.
    if (more > memory_->bytes_ || memory_->held_ > memory_->bytes_ - more) return false;
    memory_->held_ += more;
    memory_->peak_held_ = std::max(memory_->peak_held_, memory_->held_);
    bytes_ = bytes;
    return true;
}

void DecodeMemory::Hold::ShrinkTo(std::uint64_t bytes) {
    if (bytes >= bytes_) return;
    {
        const std::lock_guard<std::mutex> lock(memory_->mutex_);
        memory_->held_ -= bytes_ - bytes;
    }
    bytes_ = bytes;
    // Waiters want different amounts, so all are woken and each checks again whether its own fits.
    memory_->freed_.notify_all();
}

void DecodeMemory::Hold::Release() {
    if (memory_ == nullptr) return;
    ShrinkTo(0);
    memory_ = nullptr;
}
