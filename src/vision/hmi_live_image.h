#pragma once

#include <cstdint>
#include <vector>

#include "display/hmi_image.h"
#include "platform/texture_factory.h"

// One live preview picture as a texture of its own, remade when the picture changes.
// GUI thread only, like the factory that makes its textures.
class HmiLiveImage {
public:
    explicit HmiLiveImage(hmi::platform::TextureFactory& textures) : textures_(textures) {}
    ~HmiLiveImage();
    HmiLiveImage(const HmiLiveImage&) = delete;
    HmiLiveImage& operator=(const HmiLiveImage&) = delete;

    // Replaces the picture; on failure the old one is gone and the result carries the error.
    HmiImage Update(const std::vector<std::uint8_t>& rgba, int width, int height);
    const HmiImage& Image() const { return image_; }

private:
    void Release();

    hmi::platform::TextureFactory& textures_;
    HmiImage image_;
};
