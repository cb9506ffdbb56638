#pragma once

#include <cstdint>
#include <set>

#include "platform/texture_factory.h"

// Keeps count of the textures made, overwritten and released: either fake ones, distinct
// numbers that draw nothing, or those of a real factory that every call is passed on to.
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
        }
        return made_now;
    }
    void ReleaseTexture(ImTextureID texture) override {
        alive.erase(texture);
        if (real_ != nullptr) real_->ReleaseTexture(texture);
    }
    bool UpdateTexture(ImTextureID texture, const std::uint8_t* pixels, int width, int height) override {
        if (alive.count(texture) == 0 || (real_ != nullptr && !real_->UpdateTexture(texture, pixels, width, height)))
            return false;
        ++updated;
        return true;
    }

    std::set<ImTextureID> alive;
    int made = 0;
    int updated = 0;

private:
    hmi::platform::TextureFactory* real_ = nullptr;
    std::uintptr_t next_ = 0x1000;
};
