#pragma once

#include <chrono>
#include <cstdint>
#include <set>

#include "platform/texture_factory.h"

// Keeps count of the textures made, overwritten and released: either fake ones, distinct
// numbers that draw nothing, or those of a real factory that every call is passed on to.
// A fake device may be slow: every byte sent moves its own clock on by `nanoseconds_per_byte`,
// so the time an upload costs is known without depending on the machine's speed.
class CountingTextures final : public hmi::platform::TextureFactory {
public:
    CountingTextures() = default;
    explicit CountingTextures(hmi::platform::TextureFactory& real) : real_(&real) {}

    hmi::platform::TextureResult CreateTexture(const std::uint8_t* pixels, int width, int height) override {
        hmi::platform::TextureResult made_now{reinterpret_cast<ImTextureID>(next_ + 1), ""};
        if (real_ != nullptr)
            made_now = real_->CreateTexture(pixels, width, height);
        else
            ++next_;
        if (made_now.texture != nullptr) {
            alive.insert(made_now.texture);
            ++made;
            Send(width, height);
        }
        return made_now;
    }
    void ReleaseTexture(ImTextureID texture) override {
        if (alive.erase(texture) == 0) ++released_unknown;
        if (real_ != nullptr) real_->ReleaseTexture(texture);
    }
    bool UpdateTexture(ImTextureID texture, const std::uint8_t* pixels, int width, int height) override {
        if (alive.count(texture) == 0 || (real_ != nullptr && !real_->UpdateTexture(texture, pixels, width, height)))
            return false;
        ++updated;
        return true;
    }

    // The fake device's clock, for the image cache to measure its uploads by.
    std::chrono::nanoseconds Now() const { return now_; }

    std::set<ImTextureID> alive;
    int made = 0;
    int updated = 0;
    // Releases of a texture not alive: released twice, or never made here.
    int released_unknown = 0;
    std::uint64_t bytes_sent = 0;
    double nanoseconds_per_byte = 0.0;

private:
    void Send(int width, int rows) {
        const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(rows) * 4u;
        bytes_sent += bytes;
        now_ += std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(bytes) * nanoseconds_per_byte));
    }

    hmi::platform::TextureFactory* real_ = nullptr;
    std::uintptr_t next_ = 0x1000;
    std::chrono::nanoseconds now_{0};
};
