/*
 * Drives the flow and operator combo boxes with a simulated pointer and checks what they write
 * into the widget. PointerDriver draws the picker in a fixed window, frame by frame, from the
 * fixture's state and widget, so a test sets those first and then acts through the driver.
 */
#include <gtest/gtest.h>

#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"
#include "vision/flow_node_picker.h"
#include "vision/vision_state.h"

namespace {

// An image widget's flow and operator chosen with the pointer from the snapshot's sources.
class FlowNodePicker : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        // Flow 2 is listed ahead of flow 1 on purpose, so that sorting shows.
        state.vision_sources = {{2, 0, "定位输出"}, {2, 5, "定位相机"}, {2, 7, "测量"}, {1, 3, "读码"}};
    }

    hmi::VisionState state;
    HmiWidget widget;
    bool changed = false;
    PointerDriver driver{"视觉显示", [this] {
                             ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                             ImGui::SetNextWindowSize(ImVec2(500.0f, 120.0f));
                             ImGui::Begin("视觉显示");
                             // Accumulates over frames, so a change reported in a single frame is
                             // still seen after the driver has drawn more.
                             changed |= hmi::DrawFlowNodePicker(state, widget);
                             ImGui::End();
                         }};
};

TEST_F(FlowNodePicker, FlowsAreSortedAndAFlowBringsItsFirstOperatorImage) {
    EXPECT_NE(driver.Text().find("请选择流程"), std::string::npos);
    widget.vision_node_id = 3;
    // Items count from 0: after sorting, flow 1 is item 0 and flow 2 is item 1.
    ASSERT_TRUE(driver.ChooseComboItem(driver.Id("流程##vision_flow"), 1));
    EXPECT_TRUE(changed);
    EXPECT_EQ(widget.vision_flow_id, 2);
    EXPECT_EQ(widget.vision_node_id, 5) << "node 3 is not flow 2's: its first operator image, not its output";
    EXPECT_NE(driver.Text().find("定位相机"), std::string::npos);
}

TEST_F(FlowNodePicker, OperatorListHoldsOnlyTheChosenFlowsSources) {
    widget.vision_flow_id = 2;
    widget.vision_node_id = 5;
    driver.Step();
    const ImGuiID operators = driver.Id("算子实时图##vision_node");
    ASSERT_GE(driver.Find(operators).x, 0.0f);
    EXPECT_TRUE(driver.tooltip);
    ASSERT_TRUE(driver.ChooseComboItem(operators, 2));
    EXPECT_TRUE(changed);
    EXPECT_EQ(widget.vision_flow_id, 2);
    EXPECT_EQ(widget.vision_node_id, 7);
    ASSERT_TRUE(driver.Click(operators));
    // Flow 2 has three sources, items 0 to 2. A negative x means that item 3 was not found.
    EXPECT_LT(driver.NthItem("##Combo_00", 3).x, 0.0f) << "flow 1's source is not offered";
}

}  // namespace
