/*
 * Checks the style the theme builds: colour slots for presets 0 to 2, then sizes and the font
 * scale. The colour test sets a preset, asks the colour functions for background, text and accent,
 * and compares the slots with mixes of these, so it covers how the style combines them and not
 * their RGB values. The size test goes through ApplyThemeStyle and reads the result back from the
 * ImGui context.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include "expect_color.h"
#include "support/gui_context_test.h"
#include "window/appearance_settings.h"
#include "window/theme_colors.h"
#include "window/theme_style.h"

namespace {

// The colour is taken by value, so the caller's accent keeps its own alpha.
ImVec4 WithAlpha(ImVec4 colour, float alpha) {
    colour.w = alpha;
    return colour;
}

using ThemeStyleTest = GuiContextTest;

TEST_F(ThemeStyleTest, ColoursFollowTheBackgroundOnLightAndDarkPresets) {
    const ImVec4 white(1, 1, 1, 1);
    const ImVec4 black(0, 0, 0, 1);
    for (int preset = 0; preset <= 2; ++preset) {
        SCOPED_TRACE(preset);
        // Only the preset is written, so the loop relies on the fixture leaving the custom
        // background off.
        AppearanceSettings().preset = preset;
        const bool dark = IsDarkBackground();
        const ImVec4 bg = AppBackgroundColor();
        const ImVec4 text = PrimaryTextColor();
        const ImVec4 accent = AccentColor();
        const ImGuiStyle style = BuildThemeStyle();
        const ImVec4* c = style.Colors;
        ExpectColor(c[ImGuiCol_Text], text);
        // Surfaces are lighter than the background on a light preset and darker on a dark one, and
        // input frames go further the same way. For preset 0, a red of 237 moved 0.52 of the way
        // to 255 is about 246, and 0.84 gives about 252.
        ExpectColor(c[ImGuiCol_WindowBg], dark ? MoveToward(bg, black, 0.035f) : MoveToward(bg, white, 0.52f));
        ExpectColor(c[ImGuiCol_PopupBg], c[ImGuiCol_WindowBg]);
        ExpectColor(c[ImGuiCol_FrameBg], dark ? MoveToward(bg, black, 0.075f) : MoveToward(bg, white, 0.84f));
        // The base is the frame colour, not the background, so a change to FrameBg shifts this
        // slot too.
        ExpectColor(c[ImGuiCol_FrameBgActive], MoveToward(c[ImGuiCol_FrameBg], accent, 0.25f));
        ExpectColor(c[ImGuiCol_Border], MoveToward(bg, text, 0.24f));
        // Plain rows are transparent and alternate rows have the accent at alpha 0.035, so the
        // window colour shows through both.
        ExpectColor(c[ImGuiCol_TableRowBg], ImVec4(0, 0, 0, 0));
        ExpectColor(c[ImGuiCol_TitleBgActive], MoveToward(bg, accent, 0.14f));
        ExpectColor(c[ImGuiCol_TabActive], MoveToward(bg, accent, 0.16f));
        ExpectColor(c[ImGuiCol_TabUnfocused], bg);
        ExpectColor(c[ImGuiCol_TabUnfocusedActive], MoveToward(bg, accent, 0.08f));
        ExpectColor(c[ImGuiCol_NavHighlight], accent);
        ExpectColor(c[ImGuiCol_ButtonActive], MoveToward(bg, accent, 0.34f));
        ExpectColor(c[ImGuiCol_TableRowBgAlt], WithAlpha(accent, 0.035f));
        ExpectColor(c[ImGuiCol_TextSelectedBg], WithAlpha(accent, 0.30f));

        // The rest of the table, with the 1.86 names of the tab slots.
        const ImVec4 frame = c[ImGuiCol_FrameBg];
        const ImVec4 transparent(0, 0, 0, 0);
        // The table is built anew in each pass because its colours depend on the preset. Some
        // slots are compared with entries checked above, so one wrong Border fails several lines.
        const struct {
            ImGuiCol slot;
            ImVec4 expected;
        } rest[] = {
            {ImGuiCol_TextDisabled, MoveToward(bg, text, 0.62f)},
            {ImGuiCol_ChildBg, c[ImGuiCol_WindowBg]},
            {ImGuiCol_Separator, c[ImGuiCol_Border]},
            {ImGuiCol_TableBorderStrong, c[ImGuiCol_Border]},
            {ImGuiCol_BorderShadow, transparent},
            {ImGuiCol_FrameBgHovered, MoveToward(frame, accent, 0.16f)},
            {ImGuiCol_TitleBg, bg},
            {ImGuiCol_TitleBgCollapsed, bg},
            {ImGuiCol_MenuBarBg, bg},
            {ImGuiCol_ScrollbarBg, bg},
            {ImGuiCol_Tab, bg},
            {ImGuiCol_ScrollbarGrab, MoveToward(bg, text, 0.27f)},
            {ImGuiCol_ScrollbarGrabHovered, MoveToward(bg, text, 0.40f)},
            {ImGuiCol_ScrollbarGrabActive, accent},
            {ImGuiCol_CheckMark, accent},
            {ImGuiCol_SliderGrab, accent},
            {ImGuiCol_SliderGrabActive, accent},
            {ImGuiCol_SeparatorHovered, accent},
            {ImGuiCol_SeparatorActive, accent},
            {ImGuiCol_ResizeGripHovered, accent},
            {ImGuiCol_ResizeGripActive, accent},
            {ImGuiCol_PlotLines, accent},
            {ImGuiCol_PlotHistogram, accent},
            {ImGuiCol_Button, MoveToward(bg, accent, 0.08f)},
            {ImGuiCol_ButtonHovered, MoveToward(bg, accent, 0.22f)},
            {ImGuiCol_TabHovered, MoveToward(bg, accent, 0.22f)},
            {ImGuiCol_Header, MoveToward(bg, accent, 0.16f)},
            {ImGuiCol_HeaderHovered, MoveToward(bg, accent, 0.23f)},
            {ImGuiCol_HeaderActive, MoveToward(bg, accent, 0.30f)},
            {ImGuiCol_ResizeGrip, MoveToward(bg, accent, 0.35f)},
            {ImGuiCol_TableHeaderBg, MoveToward(bg, accent, 0.07f)},
            {ImGuiCol_TableBorderLight, MoveToward(bg, text, 0.10f)},
        };
        for (const auto& entry : rest) {
            // Names the slot in a failure message, since the line number is the same for the whole
            // table.
            SCOPED_TRACE(ImGui::GetStyleColorName(entry.slot));
            ExpectColor(c[entry.slot], entry.expected);
        }

        // Slots the theme leaves alone come from the library's light or dark set.
        ImGuiStyle builtin;
        // Filling a separate style keeps the library from writing into the context's current one.
        if (dark)
            ImGui::StyleColorsDark(&builtin);
        else
            ImGui::StyleColorsLight(&builtin);
        ExpectColor(c[ImGuiCol_ModalWindowDimBg], builtin.Colors[ImGuiCol_ModalWindowDimBg]);
        ExpectColor(c[ImGuiCol_DragDropTarget], builtin.Colors[ImGuiCol_DragDropTarget]);
    }
}

TEST_F(ThemeStyleTest, SizesAndFontScale) {
    AppearanceSettings().scale = 1.2f;
    ApplyThemeStyle();
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.WindowPadding.x, 12.0f);
    EXPECT_EQ(style.WindowPadding.y, 10.0f);
    EXPECT_EQ(style.FramePadding.x, 8.0f);
    EXPECT_EQ(style.FramePadding.y, 5.0f);
    EXPECT_EQ(style.ItemSpacing.y, 7.0f);
    EXPECT_EQ(style.ScrollbarSize, 13.0f);
    EXPECT_EQ(style.TabRounding, 3.0f);
    // At a scale of 1.2 this still equals the library's default, so the scale is not multiplied
    // into it. It reaches the text through FontGlobalScale.
    EXPECT_EQ(style.IndentSpacing, ImGuiStyle().IndentSpacing);
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1.2f);
}

}  // namespace
