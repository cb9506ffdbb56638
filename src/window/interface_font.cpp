#include "window/interface_font.h"

#include <cstring>
#include <vector>

#include <imgui.h>

#include "window/kept_glyph_slots.h"
#include "window/text_decoding.h"

namespace {

constexpr float kFontPixels = 18.0f;

// The full Chinese range and the arrows, minus sign and geometric shapes (status dots, marks)
// that the interface's texts use. The atlas
// reads the ranges when it is built, so they live as long as the process.
const ImWchar* InterfaceGlyphRanges(ImFontAtlas* atlas) {
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
        static const ImWchar kSymbols[] = {0x2190, 0x21FF, 0x2200, 0x22FF, 0x25A0, 0x25FF, 0};
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(atlas->GetGlyphRangesChineseFull());
        builder.AddRanges(kSymbols);
        builder.BuildRanges(&ranges);
    }
    return ranges.Data;
}

// A private-use character the font has no glyph for, every stand-in among them, is drawn as the
// box rather than the replacement mark, so a kept character is never taken for a broken byte.
void DrawPrivateUseAsBox(ImFont& font) {
    constexpr char32_t kFirstPrivateUse = 0xE000;
    constexpr char32_t kLastPrivateUse = 0xF8FF;
    const ImFontGlyph* box = font.FindGlyphNoFallback(kKeptCharacterBox);
    if (box == nullptr || font.IndexLookup.Size <= static_cast<int>(kLastPrivateUse)) return;
    const auto box_index = static_cast<ImWchar>(box - font.Glyphs.Data);
    for (char32_t character = kFirstPrivateUse; character <= kLastPrivateUse; ++character) {
        if (font.IndexLookup[static_cast<int>(character)] != static_cast<ImWchar>(-1)) continue;
        font.IndexLookup[static_cast<int>(character)] = box_index;
        font.IndexAdvanceX[static_cast<int>(character)] = box->AdvanceX;
    }
}

}  // namespace

bool LoadInterfaceFont(const std::filesystem::path& font_file) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Whatever font the atlas gets: what an earlier atlas here had is gone with it.
    ReserveKeptGlyphSlots(*atlas);
    const std::vector<char> bytes = ReadFontFile(font_file);
    if (!bytes.empty()) {
        ImFontConfig config;
        config.OversampleH = 1;
        config.PixelSnapH = true;
        // The atlas owns and frees this copy.
        void* data = IM_ALLOC(bytes.size());
        std::memcpy(data, bytes.data(), bytes.size());
        ImFont* font = atlas->AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), kFontPixels, &config,
                                                   InterfaceGlyphRanges(atlas));
        if (font != nullptr) {
            // Built now: the box goes into the glyph lookup, which the build makes.
            if (atlas->Build()) {
                FinishKeptGlyphSlots(*atlas, *font);
                DrawPrivateUseAsBox(*font);
            }
            return true;
        }
    }
    atlas->AddFontDefault();
    return false;
}
