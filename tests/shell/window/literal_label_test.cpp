/*
 * Checks that LiteralSelectable draws a name holding "##" in full, gives differing names differing
 * ids, and reserves width for the whole text. The first test counts text-coloured vertices
 * captured from one row at a time; the second measures an auto-resizing window.
 */
#include "shell/window/literal_label.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>

#include "support/draw_capture.h"

namespace {

class LiteralLabelTest : public DrawCaptureTest {
protected:
    // The vertices of text colour one row of `text` draws, and the row's id.
    int GlyphVertices(const std::string& text, ImGuiID& id)
    {
        BeginCapture();
        LiteralSelectable(text, false);
        // ImGui keeps only the last item's id, so it is read straight after the row.
        id = ImGui::GetItemID();
        const std::vector<ImDrawVert> drawn = EndCapture();
        return CountColor(drawn, ImGui::GetColorU32(ImGuiCol_Text));
    }
};

TEST_F(LiteralLabelTest, NamesWithTheIdSeparatorShowWholeAndKeepTheirOwnIds)
{
    ImGuiID plain = 0;
    ImGuiID first = 0;
    ImGuiID second = 0;
    const int one_glyph = GlyphVertices("A", plain);
    // With zero vertices here the comparisons with 4 * one_glyph would prove nothing.
    ASSERT_GT(one_glyph, 0);
    EXPECT_EQ(GlyphVertices("A##1", first), 4 * one_glyph) << "every character of the name is drawn";
    EXPECT_EQ(GlyphVertices("A##2", second), 4 * one_glyph);
    EXPECT_NE(first, second) << "two names differing after ## are two rows";
    EXPECT_NE(first, plain);
}

TEST_F(LiteralLabelTest, AListSizedToItsRowsShowsTheWholeName)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::Begin("list", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoDecoration);
    LiteralSelectable("一个很长的组件名称##甲乙丙丁", false);
    const float text_width = ImGui::CalcTextSize("一个很长的组件名称##甲乙丙丁", nullptr, false).x;
    // CursorMaxPos is in screen coordinates, so the window's position is taken off; the left
    // padding stays in.
    const float content_width = ImGui::GetCurrentWindow()->DC.CursorMaxPos.x - ImGui::GetWindowPos().x;
    ImGui::End();
    ImGui::Render();
    EXPECT_GE(content_width, text_width) << "a popup or list growing with its rows would cut the name";
}

}  // namespace
