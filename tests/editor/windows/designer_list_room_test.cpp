#include <gtest/gtest.h>

#include <imgui.h>

#include "editor/designer_test_host.h"
#include "editor/designer_window.h"
#include "editor/editor_state.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "support/counted_gui_allocations.h"

namespace {

struct DesignerPage : TestProjectModel {
    hmi::EditorState editor;
    TestDesignerHost host{*this, editor};
};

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
    for (int w = 0; w < kWidgets; ++w) {
        HmiWidget widget;
        widget.id = w + 1;
        widget.page_id = page.current_page_id;
        widget.type = w % 16;
        widget.x = static_cast<float>((w * 37) % 1100);
        widget.y = static_cast<float>((w * 53) % 660);
        widget.width = 60.0f;
        widget.height = 30.0f;
        page.widgets.push_back(widget);
    }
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
