#include "display/hmi_image_cache.h"

#include <stb/stb_image.h>

#include <memory>
#include <vector>

#include "model/storage/read_whole_file.h"

namespace {

struct StbPixelsDeleter {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

HmiImageCache::HmiImageCache(hmi::platform::TextureFactory& textures) : textures_(textures) {}

HmiImageCache::~HmiImageCache()
{
    Clear();
}

HmiImage HmiImageCache::Load(const std::filesystem::path& path)
{
    const auto found = entries_.find(path);
    if (found != entries_.end())
        return found->second;
    HmiImage image = Decode(path);
    if (image.texture != nullptr)
        texture_bytes_ += static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4u;
    entries_.emplace(path, image);
    return image;
}

void HmiImageCache::Clear()
{
    for (auto& [path, image] : entries_) {
        if (image.texture != nullptr)
            textures_.ReleaseTexture(static_cast<ImTextureID>(image.texture));
    }
    entries_.clear();
    texture_bytes_ = 0;
}

HmiImage HmiImageCache::Decode(const std::filesystem::path& path)
{
    HmiImage image;
    std::vector<char> bytes;
    if (!ReadWholeFile(path, bytes)) {
        image.error = "图片文件无法读取";
        return image;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, StbPixelsDeleter> pixels(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                              &width, &height, &channels, 4));
    if (!pixels) {
        image.error = "图片无法解码：" + std::string(stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return image;
    }
    hmi::platform::TextureResult texture = textures_.CreateTexture(pixels.get(), width, height);
    if (texture.texture == nullptr) {
        image.error = texture.error;
        return image;
    }
    image.texture = texture.texture;
    image.width = width;
    image.height = height;
    return image;
}
