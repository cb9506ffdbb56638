// The command bar's icon buttons drawn in a headless GUI context: where each drawing lies in its
// button, its colour, the click and the tooltip.
#include <algorithm>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "support/gui_context_test.h"
#include "window/theme_colors.h"
#include "window/theme_style.h"
#include "window/toolbar_icon.h"

namespace {

constexpr float kButton = 32.0f;
const ImVec2 kBarAt(100.0f, 100.0f);

struct Bounds {
    ImVec2 min{1e9f, 1e9f};
    ImVec2 max{-1e9f, -1e9f};
};

class ToolbarIconTest : public GuiContextTest {
protected:
    // One frame with the icon as the only item of a bare window; answers the click and the
    // bounds of everything drawn in the primary text colour.
    bool Frame(ToolbarIconKind kind, ImVec2 pointer, bool down, Bounds* strokes = nullptr) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pointer;
        io.MouseDown[0] = down;
        ApplyThemeStyle();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(kBarAt);
        ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
        corner_ = ImGui::GetCursorScreenPos();
        const bool clicked = DrawToolbarIcon("icon", kind, "提示文字", kButton);
        if (strokes != nullptr) {
            const ImU32 rgb = ImGui::ColorConvertFloat4ToU32(PrimaryTextColor()) & ~IM_COL32_A_MASK;
            for (const ImDrawVert& vertex : ImGui::GetWindowDrawList()->VtxBuffer) {
                if ((vertex.col & ~IM_COL32_A_MASK) != rgb || (vertex.col & IM_COL32_A_MASK) == 0) continue;
                strokes->min = ImVec2(std::min(strokes->min.x, vertex.pos.x), std::min(strokes->min.y, vertex.pos.y));
                strokes->max = ImVec2(std::max(strokes->max.x, vertex.pos.x), std::max(strokes->max.y, vertex.pos.y));
            }
        }
        ImGui::End();
        ImGui::Render();
        return clicked;
    }

    ImVec2 corner_;
};

TEST_F(ToolbarIconTest, EachKindIsDrawnInTheSquareHalfTheButtonSize) {
    // Button 32: margin 8, the square's side 16 (h), measured from the button's corner.
    struct Case {
        ToolbarIconKind kind;
        float left, top, right, bottom;
    };
    const float radius = 0.55f * 16.0f;
    const Case cases[] = {
        {ToolbarIconKind::new_project, 8, 8, 24, 24},
        {ToolbarIconKind::open, 8, 8, 24, 24},
        {ToolbarIconKind::save, 8, 8, 24, 24},
        {ToolbarIconKind::undo, 8, 8, 8 + 0.7f * 16, 24},    // the arrow points left
        {ToolbarIconKind::redo, 24 - 0.7f * 16, 8, 24, 24},  // mirrored
        {ToolbarIconKind::theme, 16 - radius, 16 - radius, 16 + radius, 16 + radius},
        {ToolbarIconKind::preview, 8, 8, 24, 28},  // the stand below the screen
    };
    // Half the line width and the anti-aliasing fringe.
    constexpr float kStroke = 1.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Bounds strokes;
        Frame(c.kind, ImVec2(-100.0f, -100.0f), false, &strokes);
        EXPECT_NEAR(strokes.min.x - corner_.x, c.left, kStroke);
        EXPECT_NEAR(strokes.min.y - corner_.y, c.top, kStroke);
        EXPECT_NEAR(strokes.max.x - corner_.x, c.right, kStroke);
        EXPECT_NEAR(strokes.max.y - corner_.y, c.bottom, kStroke);
    }
}

TEST_F(ToolbarIconTest, ClickIsAnsweredOnReleaseAndHoverShowsTheTooltip) {
    Frame(ToolbarIconKind::save, ImVec2(-100.0f, -100.0f), false);
    const ImVec2 inside(corner_.x + kButton - 2.0f, corner_.y + kButton - 2.0f);
    EXPECT_FALSE(Frame(ToolbarIconKind::save, inside, false));
    EXPECT_FALSE(Frame(ToolbarIconKind::save, inside, true));
    EXPECT_TRUE(Frame(ToolbarIconKind::save, inside, false));
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->Active);

    const ImVec2 outside(corner_.x + kButton + 3.0f, corner_.y + kButton / 2.0f);
    Frame(ToolbarIconKind::save, outside, true);
    EXPECT_FALSE(Frame(ToolbarIconKind::save, outside, false));
}

}  // namespace
