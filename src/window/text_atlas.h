#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <imgui.h>

#include "platform/texture_factory.h"
#include "window/text_buckets.h"

// The glyphs of project texts, one atlas per size bucket, each holding only the characters that
// were drawn (or are about to be) at that size. During a frame the drawing side reads the baked
// fonts and notes the characters they lack; BakePending bakes those in, with the FreeType
// rasteriser, into a fresh texture of each bucket that changed. A font or texture a frame drew with
// stays valid until that frame is presented: one replaced inside a frame is released only by the
// next bake between frames. A kept character's stand-in (kept_characters.h) is baked from the first
// installed font that has its character.
// GUI thread only.
class TextAtlas {
public:
    // Upper bound of the glyph area baked over all buckets, in texture pixels; characters past
    // it are left to the interface font, so a hostile project cannot exhaust graphics memory.
    static constexpr std::size_t kGlyphAreaBudget = 12u * 1024u * 1024u;

    // font_bytes: a TrueType file's bytes (ReadFontFile); empty when there is none, and then
    // nothing is ever baked.
    explicit TextAtlas(std::vector<char> font_bytes);
    ~TextAtlas();
    TextAtlas(const TextAtlas&) = delete;
    TextAtlas& operator=(const TextAtlas&) = delete;

    // Where baked glyphs go: a graphics texture per bucket. Without a factory (headless) the
    // glyphs are baked all the same and drawn with no texture.
    void UseTextures(hmi::platform::TextureFactory* textures);
    bool has_face() const { return !font_bytes_.empty(); }

    // The baked font of a bucket; null until its first bake.
    const ImFont* Font(int bucket) const;
    // Notes characters drawn at a bucket; those not baked yet are baked before the next frame.
    void Want(int bucket, std::span<const ImWchar> characters);
    bool HasPending() const;
    // Counts the bakes: a text drawn earlier with the same generation used the same glyphs.
    std::uint64_t generation() const { return generation_; }
    // The buckets characters were asked of since ForgetBucketsAsked, one bit each, and the
    // generation of the latest bake among buckets: a text drawn at generation g from buckets none of
    // which was baked after g still shows those buckets' glyphs and textures.
    std::uint32_t BucketsAsked() const { return buckets_asked_; }
    void ForgetBucketsAsked() { buckets_asked_ = 0; }
    std::uint64_t LatestBakeOf(std::uint32_t buckets) const;

    // Bakes every bucket that gained characters; true when one changed. Between frames it first
    // releases what bakes inside the frame before replaced.
    bool BakePending();

    // Bytes of the graphics textures of all buckets, and the characters one bucket holds.
    std::size_t TextureBytes() const;
    std::size_t GlyphCount(int bucket) const;

private:
    struct Bucket {
        std::unique_ptr<ImFontAtlas> atlas;
        std::vector<ImWchar> baked;
        std::vector<ImWchar> pending;
        std::bitset<0x10000> known;  // baked or pending
        ImVector<ImWchar> ranges;    // read by the atlas while it builds
        ImTextureID texture = nullptr;
        std::size_t texture_bytes = 0;
        std::uint64_t baked_at = 0;  // the generation of its last bake
    };

    // A bucket's font and texture as a bake replaced them inside a frame.
    struct Retired {
        std::unique_ptr<ImFontAtlas> atlas;
        ImTextureID texture = nullptr;
    };

    bool Bake(int bucket_index, Bucket& bucket, bool within_frame);
    void ReleaseTexture(ImTextureID texture);
    void ReleaseRetired();

    std::vector<char> font_bytes_;
    hmi::platform::TextureFactory* textures_ = nullptr;
    std::array<Bucket, kTextBucketCount> buckets_;
    std::vector<Retired> retired_;
    std::size_t glyph_area_ = 0;
    bool budget_reported_ = false;
    std::uint64_t generation_ = 0;
    std::uint32_t buckets_asked_ = 0;
};
static_assert(kTextBucketCount <= 32, "one bit per bucket in TextAtlas::BucketsAsked");
