#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "app/app_test_support.h"
#include "editor/placed_widget.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"
#include "editor/editor_state.h"
#include "editor/batch_tool_settings.h"

namespace {

// The window "批量工具" driven with the pointer; each frame bracketed by the workspace's edit
// transaction.
class BatchToolsWindow : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        hmi = MakeHmi();
        hmi->widgets.clear();
        hmi->current_page_id = hmi->pages.front().id;
        hmi->editor_state->batch_tools->open = true;
        PlaceWidget(*hmi, 1, hmi->current_page_id, 100, 100);
    }

    PointerDriver driver{"批量工具", [this] {
        hmi->BeginEdit();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        hmi->DrawBatchTools(modified);
        hmi->CommitEdit();
    }};

    std::unique_ptr<RuntimeHmi> hmi;
    bool modified = false;
};

TEST_F(BatchToolsWindow, ArrayCopyRunsFromTheWindowAndShowsItsRefusal) {
    driver.Step();
    ASSERT_TRUE(driver.Click(driver.Id("生成副本")));
    EXPECT_FALSE(modified);
    EXPECT_NE(driver.Text().find("请先选择控件"), std::string::npos) << "the refusal is shown under the button";

    hmi->editor_state->selected_widget_ids = {1};
    ASSERT_TRUE(driver.Click(driver.Id("生成副本")));
    EXPECT_TRUE(modified);
    EXPECT_EQ(hmi->widgets.size(), 4u) << "three copies by default";
    EXPECT_EQ(hmi->undo_stack.size(), 1u);
    EXPECT_EQ(driver.Text().find("请先选择控件"), std::string::npos) << "a successful run clears the refusal";
}

}  // namespace
