#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include <imgui/imgui.h>

// Makes GPU textures from RGBA pixels for the GUI: the one interface handed to whatever draws
// images (image cache, live vision images). Textures are made, used and released on the GUI
// thread only; a call from another thread is refused.
namespace hmi::platform {

struct TextureResult
{
    ImTextureID texture = nullptr;  // null on failure
    std::string error;              // why it failed, in plain words
};

class TextureFactory
{
public:
    virtual ~TextureFactory() = default;

    // pixels: width * height * 4 bytes, rows top to bottom, red first.
    virtual TextureResult CreateTexture(const std::uint8_t* pixels, int width, int height) = 0;
    virtual void ReleaseTexture(ImTextureID texture) = 0;
};

// Textures of the OpenGL context that is current on the thread that made the factory.
class GlTextureFactory final : public TextureFactory
{
public:
    GlTextureFactory();

    TextureResult CreateTexture(const std::uint8_t* pixels, int width, int height) override;
    void ReleaseTexture(ImTextureID texture) override;

    // Counts textures made and released: a released name may come back for another picture, so
    // a frame drawn with the same names is not always the same picture.
    std::uint64_t changes() const { return changes_; }

private:
    bool OnOwnerThread() const { return std::this_thread::get_id() == owner_thread_; }

    std::thread::id owner_thread_;
    std::uint64_t changes_ = 0;
};

}  // namespace hmi::platform
