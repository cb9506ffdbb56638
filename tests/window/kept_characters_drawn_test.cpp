#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "model/text/strict_utf8.h"
#include "support/interface_font_gui_test.h"
#include "window/kept_character_faces.h"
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

    // What the tooltip of the field `draw` draws says while the pointer rests on it.
    static std::string FieldTooltip(void (*draw)()) {
        static std::string tip;
        tip.clear();
        ImGuiIO& io = ImGui::GetIO();
        io.SetClipboardTextFn = [](void*, const char* logged) { tip += logged; };
        io.MousePos = ImVec2(60.0f, 38.0f);
        for (int frame = 0; frame < 2; ++frame) {
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
            ImGui::Begin("form");
            if (frame == 1) ImGui::LogToClipboard();
            draw();
            if (frame == 1) ImGui::LogFinish();
            ImGui::End();
            ImGui::Render();
        }
        return tip;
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

// Past the atlas's room for kept glyphs, a character a font has is drawn as the box and the field
// says the room ran out, not that no font has it; a character no font has is still said to be one.
TEST_F(KeptCharactersDrawn, ABoxSaysTrulyWhetherTheGlyphRoomRanOut) {
    // More characters the installed fonts have than the atlas has room for.
    std::vector<char32_t> drawable;
    for (char32_t c = 0x1D400; c < 0x2A6DF && drawable.size() < 512; ++c)
        if (KeptCharacterFaces::Installed().Has(c)) drawable.push_back(c);
    ASSERT_GT(drawable.size(), 256u + 64u);
    static std::string text;
    text = "\xF3\xB0\x80\x81";  // U+F0001: no installed font has it
    for (const char32_t c : drawable) EncodeUtf8(c, text);
    const auto field = [] { InputString("##many", text); };
    DrawnCorners(field);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    PlaceKeptGlyphs(atlas, nullptr);
    const char32_t last = *kept_characters::StandIn(drawable.back());
    ASSERT_TRUE(KeptGlyphLeftOut(atlas, last));
    EXPECT_FALSE(KeptGlyphLeftOut(atlas, *kept_characters::StandIn(0xF0001)));

    const std::string tip = FieldTooltip(field);
    EXPECT_NE(tip.find("方框为界面字体无法显示的字符，按原样保存：U+F0001"), std::string::npos) << tip;
    EXPECT_NE(tip.find("方框为界面字形位（256 个）已用尽后出现的字符，按原样保存：U+"), std::string::npos) << tip;
    EXPECT_EQ(tip.find("无法显示的字符，按原样保存：U+F0001 U+"), std::string::npos) << tip;
}

// Gives away every stand-in of the program, then shows a field holding one more character past
// U+FFFF: its tooltip says the program's stand-ins ran out. In a child process, as the stand-ins
// once given stay given.
void SayTheProgramsStandInsRanOut(std::string (*tooltip)(void (*)())) {
    for (char32_t c = 0x30000; kept_characters::StandIn(c); ++c) {
    }
    static std::string text = "\xF3\xA0\x80\x80";  // U+E0000, given none
    const std::string tip = tooltip([] { InputString("##late", text); });
    std::_Exit(tip.find("方框为程序的替代字符（4096 个）已用尽后出现的字符，按原样保存：U+E0000") != std::string::npos
                   ? 0
                   : 1);
}

TEST_F(KeptCharactersDrawn, ABoxSaysWhenTheProgramsStandInsRanOut) {
    EXPECT_EXIT(SayTheProgramsStandInsRanOut(&FieldTooltip), ::testing::ExitedWithCode(0), "");
}

}  // namespace
