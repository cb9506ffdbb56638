#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/storage/asset_limits.h"

#include "display/decode_memory.h"
#include "display/hmi_image.h"
#include "display/picture_work_queue.h"
#include "display/svg/bounded_svg_renderer.h"
#include "platform/texture_factory.h"

// Images as GUI textures, each file decoded once: later requests for the same path are answered
// from the cache, failures included, until Clear. Every limit refuses with its own message and
// nothing is ever evicted: the user frees room with "刷新图片". The cache owns every texture it
// hands out. GUI thread only.
// Nothing of a picture runs on the frame that asks for it but the look at its name: the file is
// opened, checked and read, and its pixels decoded, on a thread of the cache (SVG files rendered
// bounded in processor time and memory, see BoundedSvgRenderer), so a slow, hung or hostile file
// never holds a frame. Raster decodes run within one memory for all of them (DecodeMemory): a
// decode waits for room, or is refused ("图片解码所需内存超过上限") when it needs more than the
// whole. Until the picture is ready a load answers "图片加载未完成" without a
// texture, and the frame draws the placeholder meanwhile. The pixels then go to the graphics
// device on the factory's texture maker where it has one, whose textures LoadsRunning takes once
// the device has finished them. Without one they go from LoadsRunning, which the frame loop calls
// once a frame, for a few milliseconds at most as the device's last uploads measured: a large
// picture arrives over frames, in bands of rows with a texture each (drawn with AddPicture).
class HmiImageCache {
public:
    // Every picture a project may name has its entry.
    static constexpr std::size_t kMaxEntries = kMaxProjectPictures;
    static constexpr std::uintmax_t kMaxFileBytes = 32u << 20;
    static constexpr std::uintmax_t kMaxSvgFileBytes = 256u << 10;
    static constexpr std::uint64_t kMaxTextureBytes = 64u << 20;
    // A picture is held in bands of rows, a texture each, of at most this size: as large as a
    // frame's share of time affords on the device, but not below the smallest band.
    static constexpr std::uint64_t kBandBytes = 2u << 20;
    static constexpr std::uint64_t kSmallestBandBytes = 64u << 10;
    // What a frame spends on making textures, as the device's last ones predict; a frame makes at
    // least one band.
    static constexpr std::chrono::nanoseconds kUploadTimePerFrame = std::chrono::milliseconds(4);

    // The time the uploads are measured by; tests give a clock of their own.
    using Clock = std::function<std::chrono::nanoseconds()>;
    static std::chrono::nanoseconds SteadyNow();

    static constexpr const char* kLoadingMessage = "图片加载未完成";

    // A cache of images the program may go without (`optional_files`) does not warn about a file
    // that is not there; every other failure is logged as a warning.
    // Raster pictures decode within `decode_memory`, which must outlive the decodes.
    explicit HmiImageCache(hmi::platform::TextureFactory& textures,
                           hmi_svg::SvgRendering svg_rendering = hmi_svg::BoundedSvgRendering(),
                           bool optional_files = false, Clock clock = SteadyNow,
                           DecodeMemory& decode_memory = DecodeMemory::Program());
    ~HmiImageCache();
    HmiImageCache(const HmiImageCache&) = delete;
    HmiImageCache& operator=(const HmiImageCache&) = delete;

    // PNG, JPG, BMP and SVG files; anything else, or a file that does not decode or does not fit
    // the limits, gives a null texture and the reason.
    HmiImage Load(const std::filesystem::path& path);
    // The same for a picture of the project file `project_file`, read by the rule the check and the
    // runtime snapshot read it by (see ReadProjectPicture). The cache is cleared when a project
    // opens, so a path stands for one project's picture.
    HmiImage LoadProjectPicture(const std::filesystem::path& project_file, const std::filesystem::path& path);

    // Drops every entry, failures included, and releases its texture; pictures still decoding or
    // rendering are forgotten, and none of them is ever stored. Called between frames.
    void Clear();

    // Sends this frame's share of finished pixels to the device, then tells whether a picture is
    // still decoding, rendering or being sent: the frame loop then asks for another frame, in
    // which the picture shows once it is ready.
    bool LoadsRunning();
    // Whether the frame loop should build frames at its full rate for the pictures: while pixels
    // wait for the device, and while a picture has been decoding or rendering for less than
    // PictureWorkQueue::kSlowWork. One that takes longer (a file on a hung share, say) is left to
    // the loop's idle looks, which show it once it is ready, instead of frames without end.
    bool LoadsWantFrames();

    // What the device's uploads cost so far, per byte, as the next upload is planned by.
    double upload_nanoseconds_per_byte() const { return nanoseconds_per_byte_; }

    std::uint64_t texture_bytes() const { return texture_bytes_; }
    std::size_t size() const { return entries_.size(); }

    // The key of a path: backslashes read as separators, "." and ".." resolved textually;
    // letter case is kept.
    static std::string CacheKey(const std::filesystem::path& path);

private:
    // A picture whose pixels are being made: the budget it holds once they are (until its
    // texture is made) and the refusal when its texture cannot be made.
    struct Pending {
        std::uint64_t reserved_bytes = 0;
        const char* texture_refusal = "";
        std::chrono::nanoseconds submitted{};
    };
    // Pixels made and waiting for the graphics device, and the bands made of them so far. The
    // queue frees the pixels off the frame thread.
    struct Upload {
        std::string key;
        hmi_svg::RgbaImage image;
        const char* refusal = "";
        PictureWorkQueue* queue = nullptr;
        std::vector<HmiImageBand> bands;
        int next_row = 0;  // the first row not in a texture yet
    };

    HmiImage LoadWith(const std::filesystem::path& path, const std::optional<std::filesystem::path>& project_file);
    void Submit(PictureWorkQueue& queue, const std::string& key, Pending pending, PictureWorkQueue::Work work);
    // Takes the pictures that finished: a failure is stored at once, pixels wait to be sent.
    void CollectFinished();
    void Store(PictureWorkQueue::Finished& done, PictureWorkQueue& queue);
    void SendToDevice();
    // Stores the pictures whose textures the maker has finished.
    void TakeMade(hmi::platform::TextureMaker& maker);
    // Makes the next band of a picture, as large as `remaining` affords. False when the device
    // refused it.
    bool SendStep(Upload& upload, std::chrono::nanoseconds remaining);
    // Runs one upload of `bytes` and learns its cost.
    template <typename Send>
    auto Timed(std::uint64_t bytes, Send send);
    void ReleaseBands(const std::vector<HmiImageBand>& bands);
    // Stores a picture's texture or failure and gives back the budget it held while pending.
    void Finish(std::unordered_map<std::string, Pending>::iterator pending, const HmiImage& image, bool absent = false);
    // Counts a finished entry's texture, or logs its failure once; a load still running and an
    // exception outside the standard family leave "图片加载未完成" unlogged, and so does a file
    // that is not there when the cache's images are optional.
    void Settle(const std::string& key, const HmiImage& entry, bool absent);
    bool WithinBudget(std::uint64_t bytes) const {
        return texture_bytes_ + reserved_bytes_ + bytes <= kMaxTextureBytes;
    }

    hmi::platform::TextureFactory& textures_;
    std::unordered_map<std::string, HmiImage> entries_;
    std::uint64_t texture_bytes_ = 0;
    bool optional_files_ = false;
    // Pictures submitted since the last Clear and not stored yet, and the budget that those
    // waiting for the device hold.
    std::unordered_map<std::string, Pending> pending_;
    std::uint64_t reserved_bytes_ = 0;
    std::deque<Upload> uploads_;
    // The pictures with the texture maker, by ticket; the maker may serve other caches too, and
    // hands this one only what it queued under its owner number.
    const hmi::platform::TextureMaker::Owner maker_owner_ = hmi::platform::TextureMaker::NewOwner();
    std::unordered_map<std::uint64_t, std::string> making_;
    std::uint64_t next_ticket_ = 0;
    Clock clock_;
    DecodeMemory* decode_memory_;
    // A cautious start, slower than a software driver under load (2 MiB in 134 ms): the first
    // upload is small, and the next ones learn from it.
    double nanoseconds_per_byte_ = 64.0;
    hmi_svg::SvgRendering svg_rendering_;
    // Declared last: their threads end, or are left behind on a file that never answers, before
    // the rest goes.
    PictureWorkQueue raster_decodes_;
    PictureWorkQueue svg_renders_;
};
