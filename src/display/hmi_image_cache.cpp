#include "display/hmi_image_cache.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "display/picture_file.h"
#include "display/raster_decode.h"
#include "display/svg/svg_render_request.h"
#include "model/logging/hmi_logger.h"
#include "model/storage/image_reference.h"

namespace {

constexpr const char* kBudgetMessage = "图片纹理缓存超过64MB，请减少图片或刷新";
constexpr const char* kSizeMessage = "图片尺寸上限4096×4096";

std::string LowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::uint64_t RgbaBytes(int width, int height) {
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
}

}  // namespace

HmiImageCache::HmiImageCache(hmi::platform::TextureFactory& textures, hmi_svg::SvgRendering svg_rendering,
                             bool optional_files)
    : textures_(textures),
      optional_files_(optional_files),
      svg_rendering_(std::move(svg_rendering)),
      svg_renders_(svg_rendering_.cancel) {}

HmiImageCache::~HmiImageCache() { Clear(); }

std::string HmiImageCache::CacheKey(const std::filesystem::path& path) {
    std::string text = path.string();
    if (IsLexicallyNormal(text)) return text;
    std::replace(text.begin(), text.end(), '\\', '/');
    return std::filesystem::path(text).lexically_normal().string();
}

HmiImage HmiImageCache::Load(const std::filesystem::path& path) {
    if (path.empty()) return HmiImage{nullptr, 0, 0, "未选择图片"};
    if (!pending_.empty()) CollectFinished();
    const std::string key = CacheKey(path);
    const auto found = entries_.find(key);
    if (found != entries_.end()) return found->second;
    if (entries_.size() >= kMaxEntries) return HmiImage{nullptr, 0, 0, "图片缓存条目已满，请刷新图片"};
    HmiImage& entry = entries_[key];
    entry.error = kLoadingMessage;
    try {
        entry = Decode(key, std::filesystem::path(key));
    } catch (const std::exception& error) {
        entry = HmiImage{nullptr, 0, 0, error.what()};
    }
    Settle(key, entry);
    return entry;
}

bool HmiImageCache::LoadsRunning() {
    if (!pending_.empty()) {
        CollectFinished();
        SendToDevice();
    }
    return !pending_.empty();
}

void HmiImageCache::Settle(const std::string& key, const HmiImage& entry) {
    if (entry.texture != nullptr) {
        texture_bytes_ += RgbaBytes(entry.width, entry.height);
        return;
    }
    std::error_code ignored;
    if (entry.error != kLoadingMessage && (!optional_files_ || std::filesystem::exists(key, ignored)))
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HmiImage", key + ": " + entry.error);
}

void HmiImageCache::CollectFinished() {
    for (PictureWorkQueue* queue : {&raster_decodes_, &svg_renders_}) {
        for (PictureWorkQueue::Finished& done : queue->TakeFinished()) {
            Store(done, *queue);
            if (!done.image.pixels.empty()) queue->Discard(std::move(done.image.pixels));
        }
    }
}

void HmiImageCache::Store(PictureWorkQueue::Finished& done, PictureWorkQueue& queue) {
    const auto pending = pending_.find(done.key);
    if (pending == pending_.end()) return;
    std::optional<HmiImage> failed;
    try {
        if (done.failure) std::rethrow_exception(done.failure);
    } catch (const hmi_svg::SvgOverBudget&) {
        failed = HmiImage{nullptr, 0, 0, kBudgetMessage};
    } catch (const std::exception& error) {
        failed = HmiImage{nullptr, 0, 0, error.what()};
    } catch (...) {
        failed = HmiImage{nullptr, 0, 0, kLoadingMessage};
    }
    // A raster picture's reservation came from its header; an SVG's size is known only now.
    reserved_bytes_ -= pending->second.reserved_bytes;
    pending->second.reserved_bytes = 0;
    const std::uint64_t bytes = RgbaBytes(done.image.width, done.image.height);
    if (!failed && !WithinBudget(bytes)) failed = HmiImage{nullptr, 0, 0, kBudgetMessage};
    if (failed) {
        Finish(pending, *failed);
        return;
    }
    pending->second.reserved_bytes = bytes;
    reserved_bytes_ += bytes;
    uploads_.push_back(Upload{done.key, std::move(done.image), pending->second.texture_refusal, &queue, {}, 0});
}

void HmiImageCache::SendToDevice() {
    std::uint64_t sent = 0;
    while (!uploads_.empty()) {
        Upload& upload = uploads_.front();
        const int width = upload.image.width;
        const int height = upload.image.height;
        // A picture within a frame's share goes whole. A larger one goes as a texture per band of
        // rows, a band a frame: even the memory of a texture costs a frame dear when it is large.
        const bool whole = upload.bands.empty() && RgbaBytes(width, height) <= kBytesSentPerFrame;
        const int rows =
            whole ? height
                  : std::min(static_cast<int>(std::max<std::uint64_t>(1, kBytesSentPerFrame / RgbaBytes(width, 1))),
                             height - upload.next_row);
        if (sent > 0 && sent + RgbaBytes(width, rows) > kBytesSentPerFrame) break;
        const std::size_t offset = static_cast<std::size_t>(RgbaBytes(width, upload.next_row));
        const hmi::platform::TextureResult made =
            textures_.CreateTexture(upload.image.pixels.data() + offset, width, rows);
        sent += RgbaBytes(width, rows);
        std::optional<HmiImage> result;
        if (made.texture == nullptr) {
            ReleaseBands(upload.bands);
            result = HmiImage{nullptr, 0, 0, upload.refusal};
        } else if (whole) {
            result = HmiImage{made.texture, width, height, ""};
        } else {
            upload.bands.push_back(HmiImageBand{made.texture, rows});
            upload.next_row += rows;
            if (upload.next_row == height) {
                result = HmiImage{upload.bands.front().texture, width, height, ""};
                result->bands = std::move(upload.bands);
            }
        }
        if (!result) continue;
        upload.queue->Discard(std::move(upload.image.pixels));
        const auto pending = pending_.find(upload.key);
        uploads_.pop_front();
        if (pending != pending_.end()) Finish(pending, *result);
    }
}

void HmiImageCache::ReleaseBands(const std::vector<HmiImageBand>& bands) {
    for (const HmiImageBand& band : bands) textures_.ReleaseTexture(static_cast<ImTextureID>(band.texture));
}

void HmiImageCache::Finish(std::unordered_map<std::string, Pending>::iterator pending, const HmiImage& image) {
    const std::string key = pending->first;
    reserved_bytes_ -= pending->second.reserved_bytes;
    pending_.erase(pending);
    HmiImage& entry = entries_[key];
    entry = image;
    Settle(key, entry);
}

void HmiImageCache::Clear() {
    for (auto& [key, image] : entries_) {
        if (!image.bands.empty())
            ReleaseBands(image.bands);
        else if (image.texture != nullptr)
            textures_.ReleaseTexture(static_cast<ImTextureID>(image.texture));
    }
    entries_.clear();
    texture_bytes_ = 0;
    for (Upload& upload : uploads_) {
        ReleaseBands(upload.bands);
        upload.queue->Discard(std::move(upload.image.pixels));
    }
    uploads_.clear();
    raster_decodes_.Forget();
    svg_renders_.Forget();
    pending_.clear();
    reserved_bytes_ = 0;
}

HmiImage HmiImageCache::Decode(const std::string& key, const std::filesystem::path& path) {
    const std::string extension = LowerExtension(path);
    const bool svg = extension == ".svg";
    if (!svg && extension != ".png" && extension != ".jpg" && extension != ".jpeg" && extension != ".bmp")
        return HmiImage{nullptr, 0, 0, "仅支持 PNG/JPG/BMP/SVG 图片"};
    std::error_code error;
    const std::uintmax_t file_bytes = std::filesystem::file_size(path, error);
    if (error) return HmiImage{nullptr, 0, 0, "图片不存在或无法访问"};
    if (file_bytes > kMaxFileBytes) return HmiImage{nullptr, 0, 0, "单张图片文件不能超过32MB"};
    return svg ? DecodeSvg(key, path, file_bytes) : DecodeRaster(key, path, file_bytes);
}

HmiImage HmiImageCache::DecodeSvg(const std::string& key, const std::filesystem::path& path,
                                  std::uintmax_t file_bytes) {
    if (file_bytes > kMaxSvgFileBytes) return HmiImage{nullptr, 0, 0, "SVG文件不能超过256KB"};
    std::string text;
    if (!ReadPictureFile(path, file_bytes, text)) return HmiImage{nullptr, 0, 0, "SVG读取失败或读取期间文件已改变"};
    const std::uint64_t max_bytes = kMaxTextureBytes - texture_bytes_ - reserved_bytes_;
    Submit(svg_renders_, key, Pending{0, "SVG纹理创建失败"},
           [&render = svg_rendering_.render, text = std::move(text), max_bytes] { return render(text, max_bytes); });
    return HmiImage{nullptr, 0, 0, kLoadingMessage};
}

HmiImage HmiImageCache::DecodeRaster(const std::string& key, const std::filesystem::path& path,
                                     std::uintmax_t file_bytes) {
    // The size comes from the header alone, so a refused picture never has its pixels allocated.
    const RasterHeader header = ReadRasterHeader(path);
    if (!header.refusal.empty()) return HmiImage{nullptr, 0, 0, header.refusal};
    const int width = header.width;
    const int height = header.height;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return HmiImage{nullptr, 0, 0, kSizeMessage};
    const std::uint64_t bytes = RgbaBytes(width, height);
    if (!WithinBudget(bytes)) return HmiImage{nullptr, 0, 0, kBudgetMessage};
    Submit(raster_decodes_, key, Pending{bytes, "图片纹理创建失败"},
           [path, file_bytes, width, height] { return DecodeRasterPixels(path, file_bytes, width, height); });
    return HmiImage{nullptr, 0, 0, kLoadingMessage};
}

void HmiImageCache::Submit(PictureWorkQueue& queue, const std::string& key, Pending pending,
                           PictureWorkQueue::Work work) {
    reserved_bytes_ += pending.reserved_bytes;
    pending_[key] = pending;
    queue.Submit(key, std::move(work));
}
