#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <imgui/imgui.h>

// Makes GPU textures from RGBA pixels for the GUI: the one interface handed to whatever draws
// images (image cache, live vision images). Textures are made, used and released on the GUI
// thread only; a call from another thread is refused.
namespace hmi::platform {

struct TextureResult {
    ImTextureID texture = nullptr;  // null on failure
    std::string error;              // why it failed, in plain words
};

class TextureFactory {
public:
    static constexpr int kMaxCoverageSide = 16384;

    virtual ~TextureFactory() = default;

    // pixels: width * height * 4 bytes, rows top to bottom, red first.
    virtual TextureResult CreateTexture(const std::uint8_t* pixels, int width, int height) = 0;
    // coverage: width * height bytes, rows top to bottom; drawn as white of that opacity (baked
    // glyphs). A quarter of the memory of the same picture in RGBA where the device allows it;
    // by default the picture is made in RGBA.
    virtual TextureResult CreateCoverageTexture(const std::uint8_t* coverage, int width, int height) {
        if (coverage == nullptr || width <= 0 || height <= 0 || width > kMaxCoverageSide || height > kMaxCoverageSide)
            return {nullptr, "image size not supported: " + std::to_string(width) + "x" + std::to_string(height)};
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        std::vector<std::uint8_t> rgba(count * 4u, 0xFF);
        for (std::size_t i = 0; i < count; ++i) rgba[i * 4u + 3u] = coverage[i];
        return CreateTexture(rgba.data(), width, height);
    }
    virtual void ReleaseTexture(ImTextureID texture) = 0;
    // Replaces the pixels of an RGBA texture of exactly width x height in place. False when it
    // cannot: the caller then makes a new texture.
    virtual bool UpdateTexture(ImTextureID /*texture*/, const std::uint8_t* /*pixels*/, int /*width*/, int /*height*/) {
        return false;
    }
};

// Textures of the OpenGL context that is current on the thread that made the factory.
class GlTextureFactory final : public TextureFactory {
public:
    GlTextureFactory();

    TextureResult CreateTexture(const std::uint8_t* pixels, int width, int height) override;
    TextureResult CreateCoverageTexture(const std::uint8_t* coverage, int width, int height) override;
    void ReleaseTexture(ImTextureID texture) override;
    bool UpdateTexture(ImTextureID texture, const std::uint8_t* pixels, int width, int height) override;

    // Counts textures made, updated and released: a released name may come back for another
    // picture, and an updated texture shows another one, so a frame drawn with the same names is
    // not always the same picture.
    std::uint64_t changes() const { return changes_; }

private:
    // One texture of one or four bytes per pixel; one-byte pixels read as white with that alpha.
    TextureResult Upload(const std::uint8_t* pixels, int width, int height, bool coverage);
    bool OnOwnerThread() const { return std::this_thread::get_id() == owner_thread_; }

    std::thread::id owner_thread_;
    std::uint64_t changes_ = 0;
};

}  // namespace hmi::platform
