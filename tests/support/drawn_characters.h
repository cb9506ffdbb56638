#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>

// The characters a draw list holds, in drawing order, told by the atlas corners each glyph quad
// samples from the first font: what a text painter drew, whatever its size, place or colour.
inline std::u32string DrawnCharacters(const ImDrawList& list) {
    std::map<std::pair<float, float>, const ImFontGlyph*> by_corner;
    for (const ImFontGlyph& glyph : ImGui::GetIO().Fonts->Fonts[0]->Glyphs)
        if (glyph.Visible) by_corner.emplace(std::make_pair(glyph.U0, glyph.V0), &glyph);
    std::u32string drawn;
    const ImVector<ImDrawVert>& v = list.VtxBuffer;
    for (int i = 0; i + 3 < v.Size;) {
        const auto found = by_corner.find({v[i].uv.x, v[i].uv.y});
        const ImFontGlyph* glyph = found == by_corner.end() ? nullptr : found->second;
        if (glyph != nullptr && v[i + 1].uv.x == glyph->U1 && v[i + 1].uv.y == glyph->V0 &&
            v[i + 2].uv.x == glyph->U1 && v[i + 2].uv.y == glyph->V1) {
            drawn += static_cast<char32_t>(glyph->Codepoint);
            i += 4;
        } else {
            ++i;
        }
    }
    return drawn;
}

// The characters of the last frame's window whose name holds `part`; empty when there is none.
inline std::u32string DrawnCharactersOfWindow(const char* part) {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::strstr(window->Name, part) != nullptr && window->DrawList != nullptr)
            return DrawnCharacters(*window->DrawList);
    return {};
}

inline std::u32string Characters(std::string_view utf8) {
    std::u32string characters;
    const char* at = utf8.data();
    const char* end = at + utf8.size();
    while (at < end) {
        unsigned int c = 0;
        at += ImTextCharFromUtf8(&c, at, end);
        characters += static_cast<char32_t>(c);
    }
    return characters;
}
