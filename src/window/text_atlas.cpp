#include "window/text_atlas.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include "model/logging/hmi_logger.h"
#include "window/kept_character_faces.h"
#include "window/kept_characters.h"
#include "window/text_decoding.h"

namespace {

// Every bucket holds the space and the replacement mark from its first bake.
constexpr ImWchar kAlwaysBaked[] = {u' ', kReplacementCharacter};

std::size_t GlyphArea(int bucket) {
    // An estimate charged before the glyph is rasterised: a full square with 2 px added to each
    // side length, so 30 px would count as 32 * 32 = 1024.
    const auto side = static_cast<std::size_t>(kTextBucketPixels[static_cast<std::size_t>(bucket)]) + 2u;
    return side * side;
}

void Log(HmiLogLevel level, const std::string& message) { HmiLogger::Instance().Write(level, "HMI-Text", message); }

}  // namespace

TextAtlas::TextAtlas(std::vector<char> font_bytes) : font_bytes_(std::move(font_bytes)) {}

TextAtlas::~TextAtlas() {
    ReleaseRetired();
    for (Bucket& bucket : buckets_) ReleaseTexture(bucket.texture);
}

// Textures are released through the factory set at that moment, so it must be the one that made
// them and must outlive this object. With null, bakes still build the font but give it no texture.
void TextAtlas::UseTextures(hmi::platform::TextureFactory* textures) { textures_ = textures; }

// Null until the bucket's first successful bake. The bucket's atlas owns the font, so ask again
// after a bake instead of keeping the pointer.
const ImFont* TextAtlas::Font(int bucket) const {
    const Bucket& held = buckets_[static_cast<std::size_t>(bucket)];
    return held.atlas && !held.atlas->Fonts.empty() ? held.atlas->Fonts[0] : nullptr;
}

void TextAtlas::Want(int bucket_index, std::span<const ImWchar> characters) {
    // Set before any early return, so the bucket counts as asked for even without a face or new
    // characters.
    buckets_asked_ |= 1u << bucket_index;
    if (!has_face()) return;
    Bucket& bucket = buckets_[static_cast<std::size_t>(bucket_index)];
    const std::size_t area = GlyphArea(bucket_index);
    for (const ImWchar character : characters) {
        if (bucket.known.test(character) || character < 0x20) continue;
        // The rest of the span is dropped without being marked known, so those characters are
        // tried again at the next call; the warning is logged once for all buckets.
        if (glyph_area_ + area > kGlyphAreaBudget) {
            if (!std::exchange(budget_reported_, true))
                Log(HmiLogLevel::Warn, "glyph budget reached at " +
                                           std::to_string(static_cast<int>(kTextBucketPixels[bucket_index])) +
                                           " px; further characters use the interface font");
            return;
        }
        // Marked at once, so a character repeated in the span or asked for again before the bake
        // is queued and charged only once.
        bucket.known.set(character);
        bucket.pending.push_back(character);
        glyph_area_ += area;
    }
}

// Bit n of the mask selects bucket n: 0b101 compares buckets 0 and 2, and an empty mask gives 0.
std::uint64_t TextAtlas::LatestBakeOf(std::uint32_t buckets) const {
    std::uint64_t latest = 0;
    for (int index = 0; index < kTextBucketCount; ++index)
        if ((buckets >> index) & 1u) latest = std::max(latest, buckets_[static_cast<std::size_t>(index)].baked_at);
    return latest;
}

bool TextAtlas::HasPending() const {
    return std::any_of(buckets_.begin(), buckets_.end(), [](const Bucket& bucket) { return !bucket.pending.empty(); });
}

bool TextAtlas::BakePending() {
    // A frame in progress may have drawn with the fonts and textures a bake replaces: they are kept
    // until it has been presented.
    const ImGuiContext* gui = ImGui::GetCurrentContext();
    const bool within_frame = gui != nullptr && gui->WithinFrameScope;
    if (!within_frame) ReleaseRetired();
    bool changed = false;
    for (int index = 0; index < kTextBucketCount; ++index) {
        Bucket& bucket = buckets_[static_cast<std::size_t>(index)];
        if (bucket.pending.empty()) continue;
        // The baked list keeps growing because every bake builds the atlas anew from all of it,
        // not from the new characters alone.
        bucket.baked.insert(bucket.baked.end(), bucket.pending.begin(), bucket.pending.end());
        bucket.pending.clear();
        changed |= Bake(index, bucket, within_frame);
        // The number advances after a failed bake too; only the return value tells whether a font
        // was replaced.
        bucket.baked_at = ++generation_;
    }
    return changed;
}

namespace {

// A kept character's glyph, rasterised apart (the library cannot name it) into a rectangle the
// atlas reserves for its stand-in.
struct KeptRect {
    int id = 0;
    KeptGlyph glyph;
};

std::vector<KeptRect> ReserveKeptRects(ImFontAtlas& atlas, ImFont& font, const std::vector<ImWchar>& baked,
                                       float pixels) {
    std::vector<KeptRect> rects;
    for (const ImWchar character : baked) {
        const char32_t original = kept_characters::Original(character);
        if (original == 0) continue;
        std::optional<KeptGlyph> glyph = KeptCharacterFaces::Installed().Rasterize(original, pixels);
        // One that draws nothing is left to the interface font, which keeps it as it is.
        if (!glyph || glyph->width == 0 || glyph->height == 0) continue;
        // The vertical offset stays 0 for now: the font's ascent is known only after the build,
        // when DrawKeptRects moves the glyph.
        const int id = atlas.AddCustomRectFontGlyph(&font, character, glyph->width, glyph->height, glyph->advance,
                                                    ImVec2(static_cast<float>(glyph->left), 0.0f));
        rects.push_back({id, std::move(*glyph)});
    }
    return rects;
}

// After the build: the glyphs into their rectangles, each put on the font's baseline.
void DrawKeptRects(ImFontAtlas& atlas, ImFont& font, const std::vector<KeptRect>& rects) {
    unsigned char* coverage = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&coverage, &width, &height);
    for (const KeptRect& kept : rects) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(kept.id);
        if (!rect->IsPacked()) continue;
        for (int row = 0; row < kept.glyph.height; ++row)
            std::copy_n(kept.glyph.coverage.data() + row * kept.glyph.width, kept.glyph.width,
                        coverage + (rect->Y + row) * width + rect->X);
        ImFontGlyph* glyph = const_cast<ImFontGlyph*>(font.FindGlyphNoFallback(static_cast<ImWchar>(rect->GlyphID)));
        if (glyph == nullptr) continue;
        // Turns a height above the baseline into a distance from the line's top: with an ascent of
        // 25.6, rounded to 26, and a glyph top of 20, the glyph moves down 6 px.
        const float top = std::round(font.Ascent) - static_cast<float>(kept.glyph.top);
        glyph->Y0 += top;
        glyph->Y1 += top;
    }
}

}  // namespace

bool TextAtlas::Bake(int bucket_index, Bucket& bucket, bool within_frame) {
    ImFontGlyphRangesBuilder builder;
    for (const ImWchar character : kAlwaysBaked) builder.AddChar(character);
    // A stand-in's glyph is its character's, never the font's own private-use one.
    for (const ImWchar character : bucket.baked)
        if (!kept_characters::InStandInRange(character)) builder.AddChar(character);
    ImVector<ImWchar> ranges;
    builder.BuildRanges(&ranges);

    auto atlas = std::make_unique<ImFontAtlas>();
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->Flags = ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoBakedLines;
    ImFontConfig config;
    // The bytes stay ours, shared by every bucket and every bake.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 1;
    config.OversampleV = 1;
    const float pixels = kTextBucketPixels[static_cast<std::size_t>(bucket_index)];
    ImFont* font = atlas->AddFontFromMemoryTTF(font_bytes_.data(), static_cast<int>(font_bytes_.size()), pixels,
                                               &config, ranges.Data);
    // Reserved before Build, which packs these rectangles together with the font's own glyphs.
    const std::vector<KeptRect> kept =
        font != nullptr ? ReserveKeptRects(*atlas, *font, bucket.baked, pixels) : std::vector<KeptRect>();
    // Failures here and at the texture return before the bucket's font or texture is touched, so
    // it goes on drawing with its previous ones.
    if (font == nullptr || !atlas->Build()) {
        Log(HmiLogLevel::Error, "glyphs at " + std::to_string(static_cast<int>(pixels)) + " px could not be baked");
        return false;
    }
    DrawKeptRects(*atlas, *font, kept);
    unsigned char* coverage = nullptr;
    int width = 0;
    int height = 0;
    atlas->GetTexDataAsAlpha8(&coverage, &width, &height);
    ImTextureID texture = nullptr;
    if (textures_ != nullptr) {
        hmi::platform::TextureResult made = textures_->CreateCoverageTexture(coverage, width, height);
        if (made.texture == nullptr) {
            Log(HmiLogLevel::Error, "glyph texture of " + std::to_string(width) + "x" + std::to_string(height) +
                                        " not made: " + made.error);
            return false;
        }
        texture = made.texture;
    }
    // The pixels live on in the texture only.
    atlas->ClearTexData();
    atlas->SetTexID(texture);
    // Within a frame the old atlas moves to the retired list with its texture, since draw commands
    // may refer to both. Otherwise the texture goes now and the old atlas when the new one is
    // assigned below.
    if (within_frame)
        retired_.push_back({std::move(bucket.atlas), bucket.texture});
    else
        ReleaseTexture(bucket.texture);
    bucket.texture = texture;
    // Coverage takes one byte per pixel: 512 x 256 counts as 131072.
    bucket.texture_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The atlas configuration points at the range array without copying it, so the bucket keeps
    // the array; swapping leaves its address unchanged.
    bucket.ranges.swap(ranges);
    bucket.atlas = std::move(atlas);
    return true;
}

void TextAtlas::ReleaseTexture(ImTextureID texture) {
    if (texture != nullptr && textures_ != nullptr) textures_->ReleaseTexture(texture);
}

void TextAtlas::ReleaseRetired() {
    for (const Retired& retired : retired_) ReleaseTexture(retired.texture);
    retired_.clear();
}

// Counts the textures in use; retired ones awaiting release are not included.
std::size_t TextAtlas::TextureBytes() const {
    std::size_t bytes = 0;
    for (const Bucket& bucket : buckets_) bytes += bucket.texture_bytes;
    return bytes;
}

// Counts the characters handed to bakes, including those that got no glyph; the ones in
// kAlwaysBaked count only if asked for.
std::size_t TextAtlas::GlyphCount(int bucket) const { return buckets_[static_cast<std::size_t>(bucket)].baked.size(); }
