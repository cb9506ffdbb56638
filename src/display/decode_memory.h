#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// The memory all running picture decodes may hold together: the files' bytes, the decoders' own
// memory and the pixels until the cache takes them. A decode reserves the most it will hold before
// it starts, waiting until that fits beside what the others hold, and is refused when it could
// never fit.
class DecodeMemory {
public:
    // The program's: a few decodes of the largest pictures at once, and far from what a panel PC
    // of 2 GB has.
    static constexpr std::uint64_t kProgramBytes = 256u << 20;
    static DecodeMemory& Program();

    explicit DecodeMemory(std::uint64_t bytes) : bytes_(bytes) {}
    DecodeMemory(const DecodeMemory&) = delete;
    DecodeMemory& operator=(const DecodeMemory&) = delete;

    // Memory reserved by one decode, given back when the hold ends.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold();
        // Grows the hold to `bytes` if that fits now beside the others; never waits.
        bool TryGrowTo(std::uint64_t bytes);
        // Gives back what is held past `bytes`.
        void ShrinkTo(std::uint64_t bytes);
        std::uint64_t bytes() const { return bytes_; }

    private:
        friend class DecodeMemory;
        Hold(DecodeMemory* memory, std::uint64_t bytes) : memory_(memory), bytes_(bytes) {}
        void Release();
        DecodeMemory* memory_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Waits until `bytes` fit beside what the others hold. Refused ("图片解码所需内存超过上限",
    // a std::runtime_error) when they are more than the whole.
    Hold Reserve(std::uint64_t bytes);
    std::uint64_t held() const;
    // The most it ever held at once.
    std::uint64_t peak_held() const;

private:
    const std::uint64_t bytes_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t held_ = 0;
    std::uint64_t peak_held_ = 0;
};
