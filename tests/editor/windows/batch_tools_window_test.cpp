/*
 * Clicks the copy button of the batch tools window, first with nothing selected and then with one
 * widget selected, and checks the message, the widget count and the undo stack. The fixture leaves
 * exactly one widget on the first page, so the counts are exact.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "editor/batch_tool_settings.h"
#include "editor/batch_tools_window.h"
#include "editor/placed_widget.h"
#include "editor_window_test.h"
#include "support/pointer_driver.h"

namespace {

// The window "批量工具" driven with the pointer; each frame bracketed by the workspace's edit
// transaction.
class BatchToolsWindow : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        model->widgets.clear();
        model->current_page_id = model->pages.front().id;
        editor.batch_tools->open = true;
        PlaceWidget(*model, 1, model->current_page_id, 100, 100);
    }

    // The lambda captures this, so it reads the model when a frame is drawn, after SetUp has
    // filled it.
    PointerDriver driver{"批量工具", [this] {
                             model->BeginEdit();
                             ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                             hmi::DrawBatchTools(*model, editor, modified);
                             model->CommitEdit();
                         }};

    bool modified = false;
};

TEST_F(BatchToolsWindow, ArrayCopyRunsFromTheWindowAndShowsItsRefusal) {
    driver.Step();
    ASSERT_TRUE(driver.Click(driver.Id("生成副本")));
    EXPECT_FALSE(modified);
    EXPECT_NE(driver.Text().find("请先选择控件"), std::string::npos) << "the refusal is shown under the button";

    // The id of the widget placed in SetUp.
    editor.selected_widget_ids = {1};
    ASSERT_TRUE(driver.Click(driver.Id("生成副本")));
    EXPECT_TRUE(modified);
    EXPECT_EQ(model->widgets.size(), 4u) << "three copies by default";
    // The frames drawn before, including the refused click, must add no undo entry, and the three
    // copies together make one.
    EXPECT_EQ(model->undo_stack.size(), 1u);
    EXPECT_EQ(driver.Text().find("请先选择控件"), std::string::npos) << "a successful run clears the refusal";
}

}  // namespace
