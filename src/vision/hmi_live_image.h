#pragma once

#include <cstdint>
#include <vector>

#include "display/hmi_image.h"
#include "platform/texture_factory.h"

// One live preview picture as one texture of its own: a frame of the same size overwrites the
// texture in place, a new size makes a new one. GUI thread only, like the factory that makes
// its textures.
class HmiLiveImage {
public:
    static constexpr int kMaxSide = 2048;

    explicit HmiLiveImage(hmi::platform::TextureFactory& textures) : textures_(textures) {}
    ~HmiLiveImage();
    HmiLiveImage(const HmiLiveImage&) = delete;
    HmiLiveImage& operator=(const HmiLiveImage&) = delete;

    // Replaces the picture with width x height RGBA pixels, rows top to bottom; on failure the
    // old one is gone and the result carries the error.
    HmiImage Update(const std::vector<std::uint8_t>& rgba, int width, int height);
    const HmiImage& Image() const { return image_; }

private:
    void Release();

    hmi::platform::TextureFactory& textures_;
    HmiImage image_{nullptr, 0, 0, "实时图像尚未就绪"};
};
