/*
 * Keeps one texture in step with incoming frames: Update overwrites it when it can, and otherwise
 * releases it before creating another.
 */
#include "vision/hmi_live_image.h"

namespace {

constexpr const char* kNotReady = "实时图像尚未就绪";

}  // namespace

HmiLiveImage::~HmiLiveImage() { Release(); }

void HmiLiveImage::Release() {
    if (image_.texture) textures_.ReleaseTexture(static_cast<ImTextureID>(image_.texture));
    // Clearing the handle keeps a later Release, such as the destructor's, from releasing the same
    // texture twice.
    image_ = HmiImage{nullptr, 0, 0, kNotReady};
}

HmiImage HmiLiveImage::Update(const std::vector<std::uint8_t>& rgba, int width, int height) {
    const bool valid = width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
                       rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
    // A refused in-place update falls through to a new texture.
    if (valid && image_.texture && image_.width == width && image_.height == height &&
        textures_.UpdateTexture(static_cast<ImTextureID>(image_.texture), rgba.data(), width, height))
        return image_;
    Release();
    if (!valid) return HmiImage{nullptr, 0, 0, "实时预览图像无效"};
    const hmi::platform::TextureResult made = textures_.CreateTexture(rgba.data(), width, height);
    // Only the returned value carries this error; Image() keeps the not-ready text set by Release.
    if (!made.texture) return HmiImage{nullptr, 0, 0, "实时图像纹理创建失败"};
    image_ = HmiImage{made.texture, width, height, ""};
    return image_;
}
