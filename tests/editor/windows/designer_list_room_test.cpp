#include <gtest/gtest.h>

#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "display/draw_list_room.h"
#include "editor/designer_test_host.h"
#include "editor/designer_window.h"
#include "editor/editor_state.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "support/counted_gui_allocations.h"
#include "support/room_bound_frames.h"
#include "support/spread_widgets.h"
#include "support/window_corners.h"

namespace {

using DesignerListRoomTest = CountedGuiAllocationsTest;

// One designer frame of `page`; the canvas's list.
const ImDrawList& DesignerFrame(DesignerPage& page) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(1400.0f, 900.0f));
    bool modified = false;
    page.BeginEdit();
    hmi::DrawDesigner(page, page.editor, page.host, modified);
    ImGui::Render();
    page.CommitEdit();
    const ImDrawList* canvas = FirstListOfWindow("/hmi_design_surface");
    if (canvas == nullptr) ADD_FAILURE() << "no canvas";
    return canvas != nullptr ? *canvas : *ImGui::GetWindowDrawList();
}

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
    DesignerFrame(page);
    EXPECT_LE(large_allocations_, 6);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, kWidgets * 20);
}

// A page of thousands of light widgets after one far heavier, its first widget dashed (`dashed`)
// or whole.
void HeavyFirstPage(DesignerPage& page, bool dashed) {
    page.widgets.clear();
    page.widgets.push_back(ZigzagPathWidget(100000, page.current_page_id, 20.0f, 20.0f, 1000.0f, 600.0f, dashed));
    AddSpreadWidgets(page, 3000, kSixteenKinds, 60.0f, 30.0f, 1100.0f, 660.0f);
}

std::unique_ptr<DesignerPage> MakePage(bool dashed) {
    auto page = std::make_unique<DesignerPage>();
    page->current_page_id = page->pages.front().id;
    page->editor.canvas_fit_frames = 0;
    page->editor.designer_zoom = 0.6f;
    HeavyFirstPage(*page, dashed);
    page->StartHistory();
    return page;
}

// A page whose first widget draws as much as thousands of the others, so that the room guessed
// from the first previews runs past its bound, then the same widget light, then heavy again: the
// list keeps its buffers from frame to frame. Each frame draws what a first frame of the same page
// in a fresh designer draws, and the canvas's vertices were never given more room than the bound.
TEST_F(DesignerListRoomTest, HeavyFirstWidgetThenLightThenHeavyDrawsEveryPreview) {
    const bool dashed[] = {true, false, true};
    std::vector<DrawnCorner> fresh[2];
    for (const bool heavy : {false, true}) {
        TearDown();
        SetUp();
        const auto page = MakePage(heavy);
        DesignerFrame(*page);
        fresh[heavy] = CornersOfWindows("/hmi_design_surface");
    }
    ASSERT_GT(fresh[true].size(), fresh[false].size() + 200000);

    TearDown();
    SetUp();
    const auto page = MakePage(true);
    for (std::size_t frame = 0; frame < std::size(dashed); ++frame) {
        HeavyFirstPage(*page, dashed[frame]);
        large_allocations_ = 0;
        const ImDrawList& canvas = DesignerFrame(*page);
        ExpectFrameWithinTheRoomBound(canvas, frame, large_allocations_, fresh[dashed[frame]], "/hmi_design_surface");
    }
}

}  // namespace
