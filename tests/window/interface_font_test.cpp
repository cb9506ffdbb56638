#include <gtest/gtest.h>

#include <imgui.h>

#include "window/interface_font.h"

// Every character the interface's texts use has a glyph of its own, not the replacement mark.
TEST(InterfaceFont, HasTheChineseRangeAndTheSymbolsOfTheTexts) {
    ImGuiContext* context = ImGui::CreateContext();
    ASSERT_TRUE(LoadInterfaceFont());
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_TRUE(atlas->Build());
    const ImFont* font = atlas->Fonts[0];
    for (const ImWchar character : {u'中', u'辑', u'→', u'↔', u'−', u'…', u'·', u'×'})
        EXPECT_NE(font->FindGlyphNoFallback(character), nullptr) << static_cast<int>(character);
    ImGui::DestroyContext(context);
}
