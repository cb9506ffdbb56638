#include "display/hmi_image_cache.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "display/svg/svg_render_request.h"
#include "model/logging/hmi_logger.h"
#include "model/storage/image_reference.h"

namespace {

constexpr const char* kBudgetMessage = "图片纹理缓存超过64MB，请减少图片或刷新";
constexpr const char* kSizeMessage = "图片尺寸上限4096×4096";

struct StbPixelsDeleter {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool ReadExactly(const std::filesystem::path& path, std::uintmax_t size, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return false;
    return file.peek() == std::ifstream::traits_type::eof();
}

std::uint32_t ReadBigEndian32(const unsigned char* at)
{
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

std::uint32_t ReadLittleEndian32(const unsigned char* at)
{
    return (std::uint32_t{at[3]} << 24) | (std::uint32_t{at[2]} << 16) | (std::uint32_t{at[1]} << 8) | at[0];
}

// PNG, JPEG or BMP by the file's first bytes, whatever its extension says. The decoder library
// recognises more formats by content and tries them in turn, these three first: the PNG
// signature and the BMP header size are exactly what it tests for them, and no later format's
// test accepts bytes that start like one of the three, so no other decoder ever sees them.
bool HasAllowedSignature(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return true;
    if (bytes.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return true;
    if (bytes.size() < 18 || bytes.compare(0, 2, "BM") != 0)
        return false;
    const std::uint32_t header = ReadLittleEndian32(data + 14);
    return header == 12 || header == 40 || header == 56 || header == 108 || header == 124;
}

// A PNG or BMP header that declares no pixels: the decoder calls that undecodable, but the
// user's fault is the picture's size.
bool DeclaresNoPixels(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && bytes.compare(12, 4, "IHDR") == 0)
        return ReadBigEndian32(data + 16) == 0 || ReadBigEndian32(data + 20) == 0;
    if (bytes.size() >= 26 && bytes.compare(0, 2, "BM") == 0)
        return ReadLittleEndian32(data + 18) == 0 || ReadLittleEndian32(data + 22) == 0;
    return false;
}

std::uint64_t RgbaBytes(int width, int height)
{
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
}

}  // namespace

HmiImageCache::HmiImageCache(hmi::platform::TextureFactory& textures, hmi_svg::SvgRendering svg_rendering,
                             bool optional_files)
    : textures_(textures), optional_files_(optional_files), renders_(std::move(svg_rendering))
{
}

HmiImageCache::~HmiImageCache()
{
    Clear();
}

std::string HmiImageCache::CacheKey(const std::filesystem::path& path)
{
    std::string text = path.string();
    if (IsLexicallyNormal(text))
        return text;
    std::replace(text.begin(), text.end(), '\\', '/');
    return std::filesystem::path(text).lexically_normal().string();
}

HmiImage HmiImageCache::Load(const std::filesystem::path& path)
{
    if (path.empty())
        return HmiImage{nullptr, 0, 0, "未选择图片"};
    if (renders_running_ > 0)
        CollectRenders();
    const std::string key = CacheKey(path);
    const auto found = entries_.find(key);
    if (found != entries_.end())
        return found->second;
    if (entries_.size() >= kMaxEntries)
        return HmiImage{nullptr, 0, 0, "图片缓存条目已满，请刷新图片"};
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

bool HmiImageCache::RendersRunning()
{
    if (renders_running_ > 0)
        CollectRenders();
    return renders_running_ > 0;
}

void HmiImageCache::Settle(const std::string& key, const HmiImage& entry)
{
    if (entry.texture != nullptr) {
        texture_bytes_ += RgbaBytes(entry.width, entry.height);
        return;
    }
    std::error_code ignored;
    if (entry.error != kLoadingMessage && (!optional_files_ || std::filesystem::exists(key, ignored)))
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HmiImage", key + ": " + entry.error);
}

void HmiImageCache::CollectRenders()
{
    for (SvgRenderQueue::Finished& done : renders_.TakeFinished()) {
        if (done.generation != generation_)
            continue;
        --renders_running_;
        HmiImage& entry = entries_[done.key];
        try {
            if (done.failure)
                std::rethrow_exception(done.failure);
            if (!WithinBudget(RgbaBytes(done.image.width, done.image.height)))
                throw hmi_svg::SvgOverBudget();
            entry = Upload(done.image.pixels.data(), done.image.width, done.image.height, "SVG纹理创建失败");
        } catch (const hmi_svg::SvgOverBudget&) {
            entry = HmiImage{nullptr, 0, 0, kBudgetMessage};
        } catch (const std::exception& error) {
            entry = HmiImage{nullptr, 0, 0, error.what()};
        } catch (...) {
            entry = HmiImage{nullptr, 0, 0, kLoadingMessage};
        }
        Settle(done.key, entry);
    }
}

void HmiImageCache::Clear()
{
    for (auto& [key, image] : entries_) {
        if (image.texture != nullptr)
            textures_.ReleaseTexture(static_cast<ImTextureID>(image.texture));
    }
    entries_.clear();
    texture_bytes_ = 0;
    renders_.DropWaiting();
    renders_running_ = 0;
    ++generation_;
}

HmiImage HmiImageCache::Decode(const std::string& key, const std::filesystem::path& path)
{
    const std::string extension = LowerExtension(path);
    const bool svg = extension == ".svg";
    if (!svg && extension != ".png" && extension != ".jpg" && extension != ".jpeg" && extension != ".bmp")
        return HmiImage{nullptr, 0, 0, "仅支持 PNG/JPG/BMP/SVG 图片"};
    std::error_code error;
    const std::uintmax_t file_bytes = std::filesystem::file_size(path, error);
    if (error)
        return HmiImage{nullptr, 0, 0, "图片不存在或无法访问"};
    if (file_bytes > kMaxFileBytes)
        return HmiImage{nullptr, 0, 0, "单张图片文件不能超过32MB"};
    return svg ? DecodeSvg(key, path, file_bytes) : DecodeRaster(path, file_bytes);
}

HmiImage HmiImageCache::DecodeSvg(const std::string& key, const std::filesystem::path& path,
                                  std::uintmax_t file_bytes)
{
    if (file_bytes > kMaxSvgFileBytes)
        return HmiImage{nullptr, 0, 0, "SVG文件不能超过256KB"};
    std::string text;
    if (!ReadExactly(path, file_bytes, text))
        return HmiImage{nullptr, 0, 0, "SVG读取失败或读取期间文件已改变"};
    renders_.Submit(key, generation_, std::move(text), kMaxTextureBytes - texture_bytes_);
    ++renders_running_;
    return HmiImage{nullptr, 0, 0, kLoadingMessage};
}

HmiImage HmiImageCache::DecodeRaster(const std::filesystem::path& path, std::uintmax_t file_bytes)
{
    std::string text;
    if (!ReadExactly(path, file_bytes, text))
        return HmiImage{nullptr, 0, 0, "无法解码图片"};
    if (!HasAllowedSignature(text))
        return HmiImage{nullptr, 0, 0, "无法解码图片"};
    const auto* bytes = reinterpret_cast<const stbi_uc*>(text.data());
    const int length = static_cast<int>(text.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // The size comes from the header alone, so a refused picture never has its pixels allocated.
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels))
        return HmiImage{nullptr, 0, 0, DeclaresNoPixels(text) ? kSizeMessage : "无法解码图片"};
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return HmiImage{nullptr, 0, 0, kSizeMessage};
    if (!WithinBudget(RgbaBytes(width, height)))
        return HmiImage{nullptr, 0, 0, kBudgetMessage};
    std::unique_ptr<stbi_uc, StbPixelsDeleter> pixels(
        stbi_load_from_memory(bytes, length, &width, &height, &channels, 4));
    if (!pixels)
        return HmiImage{nullptr, 0, 0, "读取图片像素失败"};
    text = {};
    return Upload(pixels.get(), width, height, "图片纹理创建失败");
}

HmiImage HmiImageCache::Upload(const std::uint8_t* pixels, int width, int height, const char* refusal)
{
    const hmi::platform::TextureResult texture = textures_.CreateTexture(pixels, width, height);
    if (texture.texture == nullptr)
        return HmiImage{nullptr, 0, 0, refusal};
    return HmiImage{texture.texture, width, height, ""};
}
