#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support/interface_font_gui_test.h"
#include "window/kept_characters.h"
#include "window/kept_glyph_slots.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/text_decoding.h"

namespace {

class KeptCharactersDrawn : public InterfaceFontGuiTest {
protected:
    // The texture corners of every glyph quad drawn in one frame of `draw`.
    static std::vector<ImVec2> DrawnCorners(void (*draw)()) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
        ImGui::Begin("form");
        draw();
        ImGui::End();
        ImGui::Render();
        std::vector<ImVec2> corners;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int list = 0; list < data->CmdListsCount; ++list)
            for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) corners.push_back(vertex.uv);
        return corners;
    }

    static bool Drawn(const std::vector<ImVec2>& corners, ImWchar character) {
        const ImFontGlyph* glyph = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(character);
        if (glyph == nullptr) return false;
        for (const ImVec2& corner : corners)
            if (corner.x == glyph->U0 && corner.y == glyph->V0) return true;
        return false;
    }
};

// 😀 is drawn from its stand-in's own glyph in the interface font once placed between frames
// (DejaVu Sans has it), in a field as in a list row; U+F0001, which no installed font has, stays
// the box; neither is ever the replacement mark, which stays for broken bytes alone.
TEST_F(KeptCharactersDrawn, KeptCharactersDrawTheirOwnGlyphOnceFoundAndTheBoxOtherwise) {
    static std::string emoji_field = "A\xF0\x9F\x98\x80";
    const auto field = [] { InputString("##name", emoji_field); };
    const auto emoji = static_cast<ImWchar>(*kept_characters::StandIn(0x1F600));
    // Until placed, the stand-in is the box.
    EXPECT_TRUE(Drawn(DrawnCorners(field), kKeptCharacterBox));
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    EXPECT_TRUE(KeptGlyphsAwaiting(atlas));
    EXPECT_TRUE(PlaceKeptGlyphs(atlas, nullptr));
    EXPECT_FALSE(KeptGlyphsAwaiting(atlas));
    const ImFontGlyph* placed = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(emoji);
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed, ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(kKeptCharacterBox));
    EXPECT_GT(placed->X1 - placed->X0, 8.0f);

    const std::vector<ImVec2> drawn_field = DrawnCorners(field);
    EXPECT_TRUE(Drawn(drawn_field, emoji));
    EXPECT_FALSE(Drawn(drawn_field, kKeptCharacterBox));
    EXPECT_FALSE(Drawn(drawn_field, kReplacementCharacter));
    const std::vector<ImVec2> row = DrawnCorners([] { LiteralSelectable("野家\xF0\x9F\x98\x80", false); });
    EXPECT_TRUE(Drawn(row, emoji));
    EXPECT_TRUE(Drawn(row, u'野'));
    EXPECT_FALSE(Drawn(row, kKeptCharacterBox));

    static std::string unknown_field = "A\xF3\xB0\x80\x81";
    const auto unknown = [] { InputString("##unknown", unknown_field); };
    DrawnCorners(unknown);
    EXPECT_FALSE(PlaceKeptGlyphs(atlas, nullptr));
    const std::vector<ImVec2> boxed = DrawnCorners(unknown);
    EXPECT_TRUE(Drawn(boxed, kKeptCharacterBox));
    EXPECT_FALSE(Drawn(boxed, kReplacementCharacter));
    const std::vector<ImVec2> boxed_row = DrawnCorners([] { LiteralSelectable("\xF3\xB0\x80\x81", false); });
    EXPECT_TRUE(Drawn(boxed_row, kKeptCharacterBox));

    const std::vector<ImVec2> broken = DrawnCorners([] { LiteralSelectable("A\xC3", false); });
    EXPECT_TRUE(Drawn(broken, kReplacementCharacter));
    EXPECT_FALSE(Drawn(broken, kKeptCharacterBox));
}

}  // namespace
