/*
 * Breaks text into lines by measuring each character in the current font, and hands ImGui the
 * result with line feeds already in it, so that ImGui does no wrapping itself. The width comes
 * from the caller, the content region or the pushed wrap position.
 */
#include "window/wrapped_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "window/line_breaking.h"
#include "window/text_decoding.h"

std::string WrapForDisplay(std::string_view utf8, float wrap_width) {
    const ImFont* font = ImGui::GetFont();
    // Advances are stored at the font's own size, so they are scaled to the size in use.
    const float scale = ImGui::GetFontSize() / font->FontSize;
    const std::vector<ImWchar> characters = DecodeForDrawing(utf8).characters;
    std::vector<float> advances;
    advances.reserve(characters.size());
    for (const ImWchar character : characters) advances.push_back(font->GetCharAdvance(character) * scale);
    std::string wrapped;
    wrapped.reserve(utf8.size() + 16);
    std::vector<char> line_bytes;
    bool first = true;
    for (const TextLine& line : BreakLines(characters, advances, wrap_width)) {
        if (!first) wrapped += '\n';
        first = false;
        // A 16-bit character takes at most 3 bytes in UTF-8, plus one for the terminator: 10
        // characters need 31.
        line_bytes.resize((line.end - line.begin) * 3 + 1);
        const int bytes = ImTextStrToUtf8(line_bytes.data(), static_cast<int>(line_bytes.size()),
                                          characters.data() + line.begin, characters.data() + line.end);
        wrapped.append(line_bytes.data(), static_cast<std::size_t>(bytes));
    }
    return wrapped;
}

void WrappedText(std::string_view utf8, float wrap_width) {
    if (wrap_width <= 0.0f) wrap_width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const std::string wrapped = WrapForDisplay(utf8, wrap_width);
    ImGui::TextUnformatted(wrapped.data(), wrapped.data() + wrapped.size());
}

void TextAtWrapPos(std::string_view utf8) {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float wrap_pos = window->DC.TextWrapPos;
    if (wrap_pos < 0.0f) {
        ImGui::TextUnformatted(utf8.data(), utf8.data() + utf8.size());
        return;
    }
    // At least 1, because WrappedText reads a width of zero as the whole content region.
    WrappedText(utf8, std::max(ImGui::CalcWrapWidthForPos(window->DC.CursorPos, wrap_pos), 1.0f));
}

std::string FormattedText(const char* format, va_list arguments) {
    va_list measuring;
    // The first pass uses up its argument list, so it measures on a copy.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // Covers both an empty result and a formatting error.
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();
    return text;
}
