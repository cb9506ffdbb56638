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
                                        atlas->GetGlyphRangesChineseFull()) != nullptr)
            return true;
    }
    atlas->AddFontDefault();
    return false;
}
