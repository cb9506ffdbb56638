/*
 * Draws the designer window headlessly and clicks a menu bar item through simulated input. Each
 * driven frame wraps the drawing in an edit transaction, and the click's effect is read back from
 * the model as a request.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

#include "app/app_test_support.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"

namespace {

// The designer as the program composes it: its requests go through the application's port to
// the subsystems that take them.
class DesignerComposition : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        hmi = MakeHmi();
    }

    PointerDriver driver{"运行页面编程器", [this] {
        hmi->BeginEdit();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1200.0f, 780.0f));
        hmi->DrawDesigner(modified);
        hmi->CommitEdit();
    }};

    std::unique_ptr<RuntimeHmi> hmi;
    bool modified = false;
};

TEST_F(DesignerComposition, BackToVisionRaisesTheOneShotCanvasRequest) {
    // One frame has to be drawn before the window can be found by name.
    driver.Step();
    const ImGuiWindow* window = ImGui::FindWindowByName("运行页面编程器");
    ASSERT_NE(window, nullptr);
    // ImGui seeds an item's id with its parent's: window, then menu bar, then label.
    const ImGuiID item = ImHashStr("返回视觉", 0, ImHashStr("##menubar", 0, window->ID));
    ASSERT_TRUE(driver.Click(item));
    EXPECT_TRUE(hmi->TakeCanvasRequest());
    EXPECT_FALSE(hmi->TakeCanvasRequest());
}

}  // namespace
