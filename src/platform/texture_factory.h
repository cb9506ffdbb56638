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

// Makes RGBA textures on a thread of its own, on a context that shares the GUI thread's textures,
// so that making a large one (a software driver clears and maps every page of it) never holds a
// frame. Called from the GUI thread; a texture is handed over only once the device has finished
// it, and is then the GUI thread's, released through the factory.
// Several users share one maker (the project's pictures, the program's own): each queues under an
// owner number of its own, is handed only what it queued, and forgets only its own pictures.
class TextureMaker {
public:
    using Owner = std::uint64_t;

    struct Made {
        std::uint64_t ticket = 0;
        int width = 0;
        int height = 0;
        TextureResult result;
    };

    // A number no other user of any maker has.
    static Owner NewOwner();

    virtual ~TextureMaker() = default;
    // Queues a picture of width * height * 4 bytes, rows top to bottom, red first; the pixels
    // are freed on the maker's thread. The ticket names it among the owner's pictures.
    virtual void Make(Owner owner, std::uint64_t ticket, std::vector<std::uint8_t> pixels, int width, int height) = 0;
    // The owner's textures finished on the device since its last call, and its pictures refused;
    // never waits.
    virtual std::vector<Made> TakeMade(Owner owner) = 0;
    // Drops every picture of the owner queued or being made: none it queued before the call is
    // handed over after it. Other owners' pictures go on.
    virtual void Forget(Owner owner) = 0;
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
    // Replaces a width x height region at x, y of a coverage texture with `coverage` (width *
    // height bytes, rows top to bottom). False when it cannot.
    virtual bool UpdateCoverageRegion(ImTextureID /*texture*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/,
                                      const std::uint8_t* /*coverage*/) {
        return false;
    }
    // The thread that makes pictures' textures off the GUI thread; null where there is none, and
    // pictures' textures are made here.
    virtual TextureMaker* maker() { return nullptr; }
};

// Textures of the OpenGL context that is current on the thread that made the factory.
class GlTextureFactory final : public TextureFactory {
public:
    GlTextureFactory();

    TextureResult CreateTexture(const std::uint8_t* pixels, int width, int height) override;
    TextureResult CreateCoverageTexture(const std::uint8_t* coverage, int width, int height) override;
    void ReleaseTexture(ImTextureID texture) override;
    bool UpdateTexture(ImTextureID texture, const std::uint8_t* pixels, int width, int height) override;
    bool UpdateCoverageRegion(ImTextureID texture, int x, int y, int width, int height,
                              const std::uint8_t* coverage) override;
    TextureMaker* maker() override { return maker_; }
    // Pictures' textures are made by `maker` from now on (null: here again); they are released
    // here as any other, the contexts sharing them.
    void UseMaker(TextureMaker* maker) { maker_ = maker; }

    // Counts textures made, updated and released: a released name may come back for another
    // picture, and an updated texture shows another one, so a frame drawn with the same names is
    // not always the same picture.
    std::uint64_t changes() const { return changes_; }

private:
    // One texture of one or four bytes per pixel; one-byte pixels read as white with that alpha.
    TextureResult Upload(const std::uint8_t* pixels, int width, int height, bool coverage);
    bool UpdateRegion(ImTextureID texture, int x, int y, int width, int height, unsigned format,
                      const std::uint8_t* pixels);
    bool OnOwnerThread() const { return std::this_thread::get_id() == owner_thread_; }

    std::thread::id owner_thread_;
    std::uint64_t changes_ = 0;
    TextureMaker* maker_ = nullptr;
};

}  // namespace hmi::platform
