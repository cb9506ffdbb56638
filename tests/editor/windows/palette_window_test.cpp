/*
 * Drives the widget palette with a simulated pointer and checks what it writes into shared editor
 * state. The fixture redraws the palette at a fixed place and size on each driver step, and the
 * tests then read the open flags and the pending placement. A first step without input comes
 * before any lookup, because the window must exist before its items can be found.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/palette_window.h"
#include "editor_window_test.h"
#include "model/records/enumerations.h"
#include "support/pointer_driver.h"

namespace {

// The palette "组态控件" in a fixed window, driven with the pointer.
class PaletteWindow : public EditorWindowTest {
protected:
    PointerDriver driver{"组态控件", [this] {
                             ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                             ImGui::SetNextWindowSize(ImVec2(420.0f, 760.0f));
                             hmi::DrawPalette(*model, editor, designer_host, modified, devices_open, tags_open);
                         }};
    bool modified = false;
    bool devices_open = false;
    bool tags_open = false;
};

TEST_F(PaletteWindow, TheTopRowOpensEveryEditorOfTheProjectsRecords) {
    driver.Step();
    struct Case {
        const char* button;
        const bool* opened;
    };
    for (const Case& c : {Case{"设备", &devices_open}, Case{"标签", &tags_open},
                          Case{"报警配置", &editor.show_alarm_rules}, Case{"动作宏", &editor.show_macros}}) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(driver.Click(driver.Id(c.button)));
        EXPECT_TRUE(*c.opened);
    }
}

TEST_F(PaletteWindow, DraggingATileLeavesOnlyThatWidgetPending) {
    driver.Step();
    const ImGuiWindow* window = ImGui::FindWindowByName("组态控件");
    ASSERT_NE(window, nullptr);
    const int type = kHmiWidgetLamp;
    // Rebuilds the tile's ImGui ID as PushID(int) followed by "widget_icon" would: the type's
    // bytes are hashed with the window ID as seed, then the string with that result.
    const ImVec2 tile = driver.Find(ImHashStr("widget_icon", 0, ImHashData(&type, sizeof type, window->ID)));
    ASSERT_GE(tile.x, 0.0f);
    // Two other placements are made pending first, so the drag has something to clear.
    designer_host.component_drag_path = "kit/component.hmic";
    editor.pending_vector_symbol = 4;
    driver.Step(tile, true);
    // Ends 40 pixels away on both axes, well beyond ImGui's default drag threshold of 6.
    for (int step = 1; step <= 4; ++step) driver.Step(ImVec2(tile.x + 10.0f * step, tile.y + 10.0f * step), true);
    EXPECT_EQ(editor.pending_widget_type, type);
    EXPECT_EQ(editor.pending_vector_symbol, -1);
    EXPECT_TRUE(designer_host.component_drag_path.empty()) << "the library component would be dropped too";
    driver.Step(ImVec2(tile.x + 40.0f, tile.y + 40.0f));
}

}  // namespace
