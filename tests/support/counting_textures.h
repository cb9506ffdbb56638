#pragma once

#include <cstdint>
#include <set>

#include "platform/texture_factory.h"

// Hands out distinct fake textures and keeps count of what was made, overwritten and released.
class CountingTextures final : public hmi::platform::TextureFactory {
public:
    hmi::platform::TextureResult CreateTexture(const std::uint8_t*, int, int) override
    {
        auto* texture = reinterpret_cast<ImTextureID>(++next_);
        alive.insert(texture);
        ++made;
        return {texture, ""};
    }
    void ReleaseTexture(ImTextureID texture) override { alive.erase(texture); }
    bool UpdateTexture(ImTextureID texture, const std::uint8_t*, int, int) override
    {
        if (alive.count(texture) == 0)
            return false;
        ++updated;
        return true;
    }

    std::set<ImTextureID> alive;
    int made = 0;
    int updated = 0;

private:
    std::uintptr_t next_ = 0x1000;
};
