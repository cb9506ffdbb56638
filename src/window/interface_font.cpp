#include "window/interface_font.h"

#include <cstring>
#include <vector>

#include <imgui.h>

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

}  // namespace

bool LoadInterfaceFont(const std::filesystem::path& font_file) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const std::vector<char> bytes = ReadFontFile(font_file);
    if (!bytes.empty()) {
        ImFontConfig config;
        config.OversampleH = 1;
        config.PixelSnapH = true;
        // The atlas owns and frees this copy.
        void* data = IM_ALLOC(bytes.size());
        std::memcpy(data, bytes.data(), bytes.size());
        if (atlas->AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), kFontPixels, &config,
                                        InterfaceGlyphRanges(atlas)) != nullptr)
            return true;
    }
    atlas->AddFontDefault();
    return false;
}
