/*
 * Checks the colours the theme derives from the appearance settings: presets, a custom background,
 * the canvas backdrop and the correction that makes a colour readable on the window. UseAppearance
 * prepares a case by writing the shared settings and then rebuilding the ImGui style from them.
 * The contrast tests depend on both, since they measure against the style's WindowBg while the
 * settings decide light or dark.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <imgui.h>

#include "expect_color.h"
#include "support/gui_context_test.h"
#include "window/appearance_settings.h"
#include "window/theme_colors.h"
#include "window/theme_style.h"

namespace {

// Channels run from 0 to 255, but alpha is already a fraction from 0 to 1.
ImVec4 Rgb(int r, int g, int b, float a = 1.0f) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a); }

std::uint32_t Packed(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

class ThemeColorsTest : public GuiContextTest {
protected:
    // The default background has red in its lowest byte, so 0xFFF6F1ED is (237, 241, 246) with
    // alpha 255. The style is built last because it depends on the settings just written.
    void UseAppearance(int preset, bool custom, std::uint32_t background = 0xFFF6F1EDu) {
        AppearanceSettings() = HmiAppearanceSettings{preset, custom, background, 1.0f};
        ImGui::GetStyle() = BuildThemeStyle();
    }
};

TEST_F(ThemeColorsTest, PresetsGiveTheirBackgroundTextAndAccent) {
    struct Case {
        int preset;
        ImVec4 background;
        bool dark;
        ImVec4 text;
        ImVec4 accent;
    };
    // Preset 7 lies past the last one and must give the colours of preset 2.
    const Case cases[] = {
        {0, Rgb(237, 241, 246), false, Rgb(28, 44, 65), Rgb(36, 91, 172)},
        {1, Rgb(44, 49, 57), true, Rgb(225, 231, 239), Rgb(106, 169, 255)},
        {2, Rgb(26, 30, 36), true, Rgb(225, 231, 239), Rgb(106, 169, 255)},
        {7, Rgb(26, 30, 36), true, Rgb(225, 231, 239), Rgb(106, 169, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        UseAppearance(c.preset, false);
        ExpectColor(AppBackgroundColor(), c.background);
        EXPECT_EQ(IsDarkBackground(), c.dark);
        ExpectColor(PrimaryTextColor(), c.text);
        ExpectColor(AccentColor(), c.accent);
    }
}

TEST_F(ThemeColorsTest, CustomBackgroundDecidesLightOrDarkAtLuminance0179) {
    struct Case {
        std::uint32_t background;
        bool dark;
        ImVec4 text;
        ImVec4 accent;
    };
    // Grey 118 has a luminance just above 0.179, grey 117 just below.
    const Case cases[] = {
        {Packed(255, 255, 255), false, Rgb(0, 0, 0), Rgb(36, 91, 172)},
        {Packed(0, 0, 0), true, Rgb(255, 255, 255), Rgb(106, 169, 255)},
        {Packed(118, 118, 118), false, Rgb(0, 0, 0), Rgb(36, 91, 172)},
        {Packed(117, 117, 117), true, Rgb(255, 255, 255), Rgb(106, 169, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background);
        // Preset 1 is dark by itself, so a light result for white shows that the custom colour
        // decides.
        UseAppearance(1, true, c.background);
        EXPECT_EQ(IsDarkBackground(), c.dark);
        ExpectColor(PrimaryTextColor(), c.text);
        ExpectColor(AccentColor(), c.accent);
    }
    // The two greys come to about 0.181 and 0.178, so the limit falls between neighbouring 8-bit
    // values.
    EXPECT_GT(RelativeLuminance(Rgb(118, 118, 118)), 0.179f);
    EXPECT_LT(RelativeLuminance(Rgb(117, 117, 117)), 0.179f);
}

TEST_F(ThemeColorsTest, CustomBackgroundIsAlwaysOpaque) {
    // The top byte is an alpha of 0, yet the expected colour has alpha 1. The low byte 0x99 is
    // red.
    UseAppearance(0, true, 0x00336699u);
    ExpectColor(AppBackgroundColor(), Rgb(0x99, 0x66, 0x33));
}

TEST_F(ThemeColorsTest, CanvasBackdropMovesTowardSlateOrBlack) {
    UseAppearance(0, false);
    // (237,241,246) 12 % toward (68,91,120).
    EXPECT_EQ(CanvasBackdropColor(), Packed(217, 223, 231));
    UseAppearance(1, false);
    // (44,49,57) 22 % toward black.
    EXPECT_EQ(CanvasBackdropColor(), Packed(34, 38, 44));
}

TEST_F(ThemeColorsTest, ReadableColorKeepsAColourThatAlreadyPasses) {
    UseAppearance(0, false);
    const ImVec4 dark_red(0.45f, 0.0f, 0.0f, 0.5f);
    // Below 4.5 the colour would be corrected and lose its alpha of 0.5, so the case would take
    // the wrong path.
    ASSERT_GE(ContrastRatio(dark_red, ImGui::GetStyle().Colors[ImGuiCol_WindowBg]), 4.5f);
    ExpectColor(ReadableColor(dark_red), dark_red);
}

TEST_F(ThemeColorsTest, ReadableColorReachesContrast45OnEveryPreset) {
    const ImVec4 status_colours[] = {Rgb(255, 220, 80, 0.6f), Rgb(60, 230, 115), Rgb(255, 90, 75), Rgb(20, 30, 120),
                                     Rgb(128, 128, 128)};
    for (int preset = 0; preset <= 2; ++preset) {
        UseAppearance(preset, false);
        const ImVec4 window = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        for (const ImVec4& colour : status_colours) {
            const ImVec4 readable = ReadableColor(colour);
            EXPECT_GE(ContrastRatio(readable, window), 4.5f) << "preset " << preset;
            // Only a colour that needed correcting must come back opaque; one that passed may keep
            // its alpha.
            if (ContrastRatio(colour, window) < 4.5f) {
                EXPECT_EQ(readable.w, 1.0f);
            }
        }
    }
}

TEST_F(ThemeColorsTest, ReadableColorStopsAfterTwentyMoves) {
    // A light background moves colours toward black; against a black window no move can help.
    UseAppearance(0, false);
    // Only the style changes here. The settings still say light, so the moves go toward black.
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = Rgb(0, 0, 0);
    const ImVec4 colour(0.2f, 0.4f, 0.6f, 0.5f);
    // Each move keeps 87 % of a channel, and 0.87 to the 20th is about 0.0617, so 0.2 ends near
    // 0.0123.
    const float factor = std::pow(0.87f, 20.0f);
    const ImVec4 readable = ReadableColor(colour);
    EXPECT_NEAR(readable.x, 0.2f * factor, 1e-4);
    EXPECT_NEAR(readable.y, 0.4f * factor, 1e-4);
    EXPECT_NEAR(readable.z, 0.6f * factor, 1e-4);
    EXPECT_EQ(readable.w, 1.0f);
}

TEST_F(ThemeColorsTest, TextColoredReadableDrawsInTheCorrectedColourAndRestoresTheStyle) {
    UseAppearance(1, false);
    const ImVec4 dim_blue = Rgb(20, 30, 120);
    const ImVec4 text_before = ImGui::GetStyle().Colors[ImGuiCol_Text];
    ImGui::NewFrame();
    ImGui::Begin("colours");
    TextColoredReadable(dim_blue, "%s %d", "state", 3);
    const ImDrawList* draw = ImGui::GetWindowDrawList();
    ASSERT_GT(draw->VtxBuffer.Size, 0);
    // The text is the last thing drawn, so the last vertex carries its colour.
    EXPECT_EQ(draw->VtxBuffer.back().col, ImGui::ColorConvertFloat4ToU32(ReadableColor(dim_blue)));
    ImGui::End();
    ImGui::EndFrame();
    ExpectColor(ImGui::GetStyle().Colors[ImGuiCol_Text], text_before);
}

}  // namespace
