#include "window/kept_glyph_slots.h"

#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "window/kept_character_faces.h"
#include "window/kept_characters.h"

namespace {

// Room for a glyph of the 18-pixel interface font with some to spare; 256 of them take a few
// rows of the atlas's width.
constexpr int kSlotSide = 24;
constexpr int kSlotCount = 256;

struct Slot {
    int x = 0;
    int y = 0;
};

struct AtlasSlots {
    const ImFontAtlas* atlas = nullptr;
    ImFont* font = nullptr;
    std::vector<int> reserved;  // custom rectangle ids, until the build
    std::vector<Slot> free;
    std::size_t placed_up_to = 0;  // stand-ins whose glyph was looked for
    std::vector<bool> left_out;    // by stand-in: a font has it, the slots had no room
};

std::vector<AtlasSlots>& AllSlots() {
    // Adding a set may move the others, so a pointer from SlotsOf must not be held across a call
    // to ReserveKeptGlyphSlots.
    static std::vector<AtlasSlots> all;
    return all;
}

AtlasSlots* SlotsOf(const ImFontAtlas& atlas) {
    for (AtlasSlots& slots : AllSlots())
        if (slots.atlas == &atlas) return &slots;
    return nullptr;
}

void PlaceGlyph(ImFontAtlas& atlas, AtlasSlots& slots, char32_t stand_in, const KeptGlyph& glyph,
                hmi::platform::TextureFactory* textures) {
    // The caller has checked that a slot is free and that the glyph fits in it.
    const Slot slot = slots.free.back();
    slots.free.pop_back();
    // A glyph without pixels, such as a blank, copies nothing but still takes a slot and gets its
    // advance.
    if (glyph.width > 0 && glyph.height > 0) {
        if (atlas.TexPixelsAlpha8 != nullptr)
            for (int row = 0; row < glyph.height; ++row)
                std::memcpy(atlas.TexPixelsAlpha8 + (slot.y + row) * atlas.TexWidth + slot.x,
                            glyph.coverage.data() + row * glyph.width, static_cast<std::size_t>(glyph.width));
        if (textures != nullptr && atlas.TexID != nullptr)
            textures->UpdateCoverageRegion(atlas.TexID, slot.x, slot.y, glyph.width, glyph.height,
                                           glyph.coverage.data());
    }
    ImFont& font = *slots.font;
    const float x0 = static_cast<float>(glyph.left);
    // Turns a height above the baseline into a distance down from the line's top: with an ascent
    // of 14.6 and a top of 12, the glyph starts at 15 - 12 = 3.
    const float y0 = std::round(font.Ascent) - static_cast<float>(glyph.top);
    const ImVec2 uv0(static_cast<float>(slot.x) * atlas.TexUvScale.x, static_cast<float>(slot.y) * atlas.TexUvScale.y);
    const ImVec2 uv1(static_cast<float>(slot.x + glyph.width) * atlas.TexUvScale.x,
                     static_cast<float>(slot.y + glyph.height) * atlas.TexUvScale.y);
    font.AddGlyph(nullptr, static_cast<ImWchar>(stand_in), x0, y0, x0 + static_cast<float>(glyph.width),
                  y0 + static_cast<float>(glyph.height), uv0.x, uv0.y, uv1.x, uv1.y, glyph.advance);
    // AddGlyph marks the lookup tables as out of date. The two entries written below bring them up
    // to date for this glyph, which is the last in the list, so no rebuild is needed.
    font.DirtyLookupTables = false;
    font.IndexLookup[static_cast<int>(stand_in)] = static_cast<ImWchar>(font.Glyphs.Size - 1);
    font.IndexAdvanceX[static_cast<int>(stand_in)] = glyph.advance;
}

}  // namespace

void ReserveKeptGlyphSlots(ImFontAtlas& atlas) {
    AtlasSlots* slots = SlotsOf(atlas);
    // An atlas reserved for again reuses its set, emptied first, so positions from an earlier
    // build are not carried over.
    if (slots == nullptr) slots = &AllSlots().emplace_back();
    *slots = AtlasSlots{};
    slots->atlas = &atlas;
    for (int i = 0; i < kSlotCount; ++i) slots->reserved.push_back(atlas.AddCustomRectRegular(kSlotSide, kSlotSide));
}

void FinishKeptGlyphSlots(ImFontAtlas& atlas, ImFont& font) {
    AtlasSlots* slots = SlotsOf(atlas);
    if (slots == nullptr) return;
    slots->font = &font;
    // Walked backwards because PlaceGlyph takes from the end of the free list: the slots are then
    // used in the order they were reserved. A rectangle that was not packed gives no slot.
    for (auto id = slots->reserved.rbegin(); id != slots->reserved.rend(); ++id) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(*id);
        if (rect != nullptr && rect->IsPacked()) slots->free.push_back({rect->X, rect->Y});
    }
    slots->reserved.clear();
    // Room for every slot's glyph; the lookup is built anew, as the list has moved.
    font.Glyphs.reserve(font.Glyphs.Size + static_cast<int>(slots->free.size()));
    font.BuildLookupTable();
}

bool KeptGlyphsAwaiting(const ImFontAtlas& atlas) {
    const AtlasSlots* slots = SlotsOf(atlas);
    return slots != nullptr && slots->font != nullptr && slots->placed_up_to < kept_characters::Count();
}

bool PlaceKeptGlyphs(ImFontAtlas& atlas, hmi::platform::TextureFactory* textures) {
    AtlasSlots* slots = SlotsOf(atlas);
    if (slots == nullptr || slots->font == nullptr) return false;
    // A frame in progress may have measured a text with the box.
    const ImGuiContext* gui = ImGui::GetCurrentContext();
    // Returning here leaves placed_up_to as it was, so KeptGlyphsAwaiting stays true and a later
    // call places the glyphs.
    if (gui != nullptr && gui->WithinFrameScope) return false;
    bool placed = false;
    const float pixels = slots->font->FontSize;
    for (; slots->placed_up_to < kept_characters::Count(); ++slots->placed_up_to) {
        const char32_t stand_in = kept_characters::kFirstStandIn + static_cast<char32_t>(slots->placed_up_to);
        const char32_t original = kept_characters::Original(stand_in);
        // A glyph list that would move would leave the glyphs drawn so far behind.
        if (slots->free.empty() || slots->font->Glyphs.Size == slots->font->Glyphs.Capacity) {
            if (KeptCharacterFaces::Installed().Has(original)) {
                if (slots->left_out.size() <= slots->placed_up_to) slots->left_out.resize(slots->placed_up_to + 1);
                slots->left_out[slots->placed_up_to] = true;
            }
            continue;
        }
        const std::optional<KeptGlyph> glyph = KeptCharacterFaces::Installed().Rasterize(original, pixels);
        // A larger glyph would run over into the neighbouring rectangles. It takes no slot, and
        // KeptGlyphLeftOut does not report it, as room was not what it lacked.
        if (!glyph || glyph->width > kSlotSide || glyph->height > kSlotSide) continue;
        PlaceGlyph(atlas, *slots, stand_in, *glyph, textures);
        placed = true;
    }
    return placed;
}

bool KeptGlyphLeftOut(const ImFontAtlas& atlas, char32_t stand_in) {
    const AtlasSlots* slots = SlotsOf(atlas);
    if (slots == nullptr || !kept_characters::InStandInRange(stand_in)) return false;
    const std::size_t index = stand_in - kept_characters::kFirstStandIn;
    return index < slots->left_out.size() && slots->left_out[index];
}

int KeptGlyphSlotCount() { return kSlotCount; }
