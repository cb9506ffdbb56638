#include "shell/window/interface_font.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <imgui.h>

namespace {

constexpr float kFontPixels = 18.0f;
constexpr std::size_t kMaxFontBytes = 64u * 1024u * 1024u;

// TrueType, OpenType and collection files start with one of these tags; the library stops the
// program on anything else, so other files never reach it.
bool HasFontSignature(const std::vector<char>& bytes)
{
    if (bytes.size() < 12)
        return false;
    static constexpr const char* kTags[] = {"ttcf", "OTTO", "true", "\x00\x01\x00\x00"};
    for (const char* tag : kTags)
        if (std::memcmp(bytes.data(), tag, 4) == 0)
            return true;
    return false;
}

std::vector<char> ReadFontFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return {};
    std::vector<char> bytes;
    char buffer[65536];
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + stream.gcount());
        if (bytes.size() > kMaxFontBytes)
            return {};
    }
    return stream.bad() ? std::vector<char>() : bytes;
}

// The full Chinese range and the arrows and minus sign that the interface's texts use. The atlas
// reads the ranges when it is built, so they live as long as the process.
const ImWchar* InterfaceGlyphRanges(ImFontAtlas* atlas)
{
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
        static const ImWchar kSymbols[] = {0x2190, 0x21FF, 0x2200, 0x22FF, 0};
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(atlas->GetGlyphRangesChineseFull());
        builder.AddRanges(kSymbols);
        builder.BuildRanges(&ranges);
    }
    return ranges.Data;
}

}  // namespace

bool LoadInterfaceFont(const std::filesystem::path& font_file)
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const std::vector<char> bytes = ReadFontFile(font_file);
    if (HasFontSignature(bytes)) {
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
