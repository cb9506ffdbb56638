#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "display/hmi_image.h"
#include "platform/texture_factory.h"

// Images as GUI textures, each file decoded once: later requests for the same path are answered
// from the cache, failures included, until Clear. Every limit refuses with its own message and
// nothing is ever evicted: the user frees room with "刷新图片". The cache owns every texture it
// hands out. GUI thread only.
class HmiImageCache {
public:
    static constexpr std::size_t kMaxEntries = 128;
    static constexpr std::uintmax_t kMaxFileBytes = 32u << 20;
    static constexpr std::uintmax_t kMaxSvgFileBytes = 256u << 10;
    static constexpr int kMaxSide = 4096;
    static constexpr std::uint64_t kMaxTextureBytes = 64u << 20;

    // A cache of images the program may go without (`optional_files`) does not warn about a file
    // that is not there; every other failure is logged as a warning.
    explicit HmiImageCache(hmi::platform::TextureFactory& textures, bool optional_files = false);
    ~HmiImageCache();
    HmiImageCache(const HmiImageCache&) = delete;
    HmiImageCache& operator=(const HmiImageCache&) = delete;

    // PNG, JPG, BMP and SVG files; anything else, or a file that does not decode or does not fit
    // the limits, gives a null texture and the reason.
    HmiImage Load(const std::filesystem::path& path);

    // Drops every entry, failures included, and releases its texture. Called between frames.
    void Clear();

    std::uint64_t texture_bytes() const { return texture_bytes_; }
    std::size_t size() const { return entries_.size(); }

    // The key of a path: backslashes read as separators, "." and ".." resolved textually;
    // letter case is kept.
    static std::string CacheKey(const std::filesystem::path& path);

private:
    HmiImage Decode(const std::filesystem::path& path);
    HmiImage DecodeSvg(const std::filesystem::path& path, std::uintmax_t file_bytes);
    HmiImage DecodeRaster(const std::filesystem::path& path, std::uintmax_t file_bytes);
    HmiImage Upload(const std::uint8_t* pixels, int width, int height, const char* refusal);
    bool WithinBudget(std::uint64_t bytes) const { return texture_bytes_ + bytes <= kMaxTextureBytes; }

    hmi::platform::TextureFactory& textures_;
    std::unordered_map<std::string, HmiImage> entries_;
    std::uint64_t texture_bytes_ = 0;
    bool optional_files_ = false;
};
