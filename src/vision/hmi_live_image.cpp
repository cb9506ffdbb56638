#include "vision/hmi_live_image.h"

HmiLiveImage::~HmiLiveImage()
{
    Release();
}

void HmiLiveImage::Release()
{
    if (image_.texture)
        textures_.ReleaseTexture(static_cast<ImTextureID>(image_.texture));
    image_ = HmiImage{};
}

HmiImage HmiLiveImage::Update(const std::vector<std::uint8_t>& rgba, int width, int height)
{
    Release();
    const hmi::platform::TextureResult made = textures_.CreateTexture(rgba.data(), width, height);
    if (made.texture)
        image_ = HmiImage{made.texture, width, height, ""};
    else
        image_.error = made.error;
    return image_;
}
