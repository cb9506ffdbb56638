#pragma once

#include <cstddef>
#include <filesystem>
#include <map>

#include "display/hmi_image.h"
#include "platform/texture_factory.h"

// Images as GUI textures, each file decoded once: later requests for the same path are answered
// from the cache, failures included. The cache owns every texture it hands out. GUI thread only.
class HmiImageCache {
public:
    explicit HmiImageCache(hmi::platform::TextureFactory& textures);
    ~HmiImageCache();
    HmiImageCache(const HmiImageCache&) = delete;
    HmiImageCache& operator=(const HmiImageCache&) = delete;

    // PNG, JPG and BMP files; anything else, or a file that does not decode, gives a null
    // texture and the reason.
    HmiImage Load(const std::filesystem::path& path);

    // Drops every entry and releases its texture.
    void Clear();

    std::size_t texture_bytes() const { return texture_bytes_; }

private:
    HmiImage Decode(const std::filesystem::path& path);

    hmi::platform::TextureFactory& textures_;
    std::map<std::filesystem::path, HmiImage> entries_;
    std::size_t texture_bytes_ = 0;
};
