#include <gtest/gtest.h>

#include <imgui.h>

#include "editor/designer_test_host.h"
#include "editor/designer_window.h"
#include "editor/editor_state.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "support/counted_gui_allocations.h"
#include "support/spread_widgets.h"

namespace {

using DesignerListRoomTest = CountedGuiAllocationsTest;

// The designer's first frame of a page of thousands of widgets grows its canvas's list in a few
// steps, not preview by preview.
TEST_F(DesignerListRoomTest, FirstFrameOfALargePageMovesTheCanvasListFewTimes) {
    DesignerPage page;
    page.widgets.clear();
    page.current_page_id = page.pages.front().id;
    page.editor.canvas_fit_frames = 0;
    page.editor.designer_zoom = 0.6f;
    constexpr int kWidgets = 3000;
    AddSpreadWidgets(page, kWidgets, kSixteenKinds, 60.0f, 30.0f, 1100.0f, 660.0f);
    page.StartHistory();

    large_allocations_ = 0;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(1400.0f, 900.0f));
    bool modified = false;
    page.BeginEdit();
    hmi::DrawDesigner(page, page.editor, page.host, modified);
    ImGui::Render();
    page.CommitEdit();
    EXPECT_LE(large_allocations_, 6);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, kWidgets * 20);
}

}  // namespace
