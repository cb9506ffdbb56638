#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support/interface_font_gui_test.h"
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

// A field keeps 😀 and 𠮷 as private-use stand-ins and a list row holds them as they are: both
// draw the box, never the replacement mark, which stays for broken bytes alone.
TEST_F(KeptCharactersDrawn, FieldsAndRowsDrawTheBoxNotTheReplacementMark) {
    const std::vector<ImVec2> field = DrawnCorners([] {
        static std::string value = "A\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7";
        InputString("##name", value);
    });
    EXPECT_TRUE(Drawn(field, kKeptCharacterBox));
    EXPECT_FALSE(Drawn(field, kReplacementCharacter));

    const std::vector<ImVec2> row =
        DrawnCorners([] { LiteralSelectable("\xF0\xA0\xAE\xB7野家\xF0\x9F\x98\x80", false); });
    EXPECT_TRUE(Drawn(row, kKeptCharacterBox));
    EXPECT_TRUE(Drawn(row, u'野'));
    EXPECT_FALSE(Drawn(row, kReplacementCharacter));

    const std::vector<ImVec2> broken = DrawnCorners([] { LiteralSelectable("A\xC3", false); });
    EXPECT_TRUE(Drawn(broken, kReplacementCharacter));
    EXPECT_FALSE(Drawn(broken, kKeptCharacterBox));
}

}  // namespace
