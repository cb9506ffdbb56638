#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/hmi_image.h"
#include "display/picture_work_queue.h"
#include "display/svg/bounded_svg_renderer.h"
#include "platform/texture_factory.h"

// Images as GUI textures, each file decoded once: later requests for the same path are answered
// from the cache, failures included, until Clear. Every limit refuses with its own message and
// nothing is ever evicted: the user frees room with "刷新图片". The cache owns every texture it
// hands out. GUI thread only.
// Pixels are made in the background, so no picture holds a frame: a raster file's header is read
// and checked against the limits at once, and its pixels decoded on a thread of the cache; SVG
// files render on another (bounded in time and memory, see BoundedSvgRenderer). Until the picture
// is ready a load answers "图片加载未完成" without a texture, and the frame draws the placeholder
// meanwhile. The pixels then go to the graphics device from LoadsRunning, which the frame loop
// calls once a frame: a few MiB each time, so a large picture arrives over frames, in bands of
// rows with a texture each (drawn with AddPicture).
class HmiImageCache {
public:
    static constexpr std::size_t kMaxEntries = 128;
    static constexpr std::uintmax_t kMaxFileBytes = 32u << 20;
    static constexpr std::uintmax_t kMaxSvgFileBytes = 256u << 10;
    static constexpr int kMaxSide = 4096;
    static constexpr std::uint64_t kMaxTextureBytes = 64u << 20;
    // What one frame sends to the graphics device at most, but for a band of a picture wider
    // than that; a larger picture is held in bands of this size.
    static constexpr std::uint64_t kBytesSentPerFrame = 2u << 20;

    static constexpr const char* kLoadingMessage = "图片加载未完成";

    // A cache of images the program may go without (`optional_files`) does not warn about a file
    // that is not there; every other failure is logged as a warning.
    explicit HmiImageCache(hmi::platform::TextureFactory& textures,
                           hmi_svg::SvgRendering svg_rendering = hmi_svg::BoundedSvgRendering(),
                           bool optional_files = false);
    ~HmiImageCache();
    HmiImageCache(const HmiImageCache&) = delete;
    HmiImageCache& operator=(const HmiImageCache&) = delete;

    // PNG, JPG, BMP and SVG files; anything else, or a file that does not decode or does not fit
    // the limits, gives a null texture and the reason.
    HmiImage Load(const std::filesystem::path& path);

    // Drops every entry, failures included, and releases its texture; pictures still decoding or
    // rendering are forgotten, and none of them is ever stored. Called between frames.
    void Clear();

    // Sends this frame's share of finished pixels to the device, then tells whether a picture is
    // still decoding, rendering or being sent: the frame loop then asks for another frame, in
    // which the picture shows once it is ready.
    bool LoadsRunning();

    std::uint64_t texture_bytes() const { return texture_bytes_; }
    std::size_t size() const { return entries_.size(); }

    // The key of a path: backslashes read as separators, "." and ".." resolved textually;
    // letter case is kept.
    static std::string CacheKey(const std::filesystem::path& path);

private:
    // A picture whose pixels are being made: the budget it holds meanwhile (a raster file's, known
    // from its header) and the refusal when its texture cannot be made.
    struct Pending {
        std::uint64_t reserved_bytes = 0;
        const char* texture_refusal = "";
    };

    HmiImage Decode(const std::string& key, const std::filesystem::path& path);
    HmiImage DecodeSvg(const std::string& key, const std::filesystem::path& path, std::uintmax_t file_bytes);
    HmiImage DecodeRaster(const std::string& key, const std::filesystem::path& path, std::uintmax_t file_bytes);
    void Submit(PictureWorkQueue& queue, const std::string& key, Pending pending, PictureWorkQueue::Work work);
    // Pixels made and waiting for the graphics device; a large picture's bands made so far, the
    // next from `next_row` on. The queue frees the pixels off the frame thread.
    struct Upload {
        std::string key;
        hmi_svg::RgbaImage image;
        const char* refusal = "";
        PictureWorkQueue* queue = nullptr;
        std::vector<HmiImageBand> bands;
        int next_row = 0;
    };

    // Takes the pictures that finished: a failure is stored at once, pixels wait to be sent.
    void CollectFinished();
    void Store(PictureWorkQueue::Finished& done, PictureWorkQueue& queue);
    void SendToDevice();
    void ReleaseBands(const std::vector<HmiImageBand>& bands);
    // Stores a picture's texture or failure and gives back the budget it held while pending.
    void Finish(std::unordered_map<std::string, Pending>::iterator pending, const HmiImage& image);
    // Counts a finished entry's texture, or logs its failure once; a load still running and an
    // exception outside the standard family leave "图片加载未完成" unlogged.
    void Settle(const std::string& key, const HmiImage& entry);
    bool WithinBudget(std::uint64_t bytes) const {
        return texture_bytes_ + reserved_bytes_ + bytes <= kMaxTextureBytes;
    }

    hmi::platform::TextureFactory& textures_;
    std::unordered_map<std::string, HmiImage> entries_;
    std::uint64_t texture_bytes_ = 0;
    bool optional_files_ = false;
    // Pictures submitted since the last Clear and not stored yet, and the budget they hold.
    std::unordered_map<std::string, Pending> pending_;
    std::uint64_t reserved_bytes_ = 0;
    std::deque<Upload> uploads_;
    hmi_svg::SvgRendering svg_rendering_;
    // Declared last: their threads end before what their work uses goes.
    PictureWorkQueue raster_decodes_;
    PictureWorkQueue svg_renders_;
};
