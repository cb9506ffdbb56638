#include <gtest/gtest.h>

#include <imgui.h>

#include <limits>
#include <vector>

#include "display/display_state.h"
#include "display/display_test_host.h"
#include "display/draw_list_room.h"
#include "display/runtime_display.h"
#include "model/records/enumerations.h"
#include "support/counted_gui_allocations.h"
#include "support/spread_widgets.h"

namespace {

using ListMovesTest = CountedGuiAllocationsTest;

constexpr int kFewSteps = 8;

// A new frame with a window over the whole display, open for faces to be drawn into its list.
ImDrawList& BeginFacesWindow() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("faces");
    return *ImGui::GetWindowDrawList();
}

// A face whose closed outline has `points` points, drawn through `outline`.
void DrawFace(ImDrawList& list, std::vector<ImVec2>& outline, int points) {
    outline.clear();
    for (int p = 0; p < points; ++p) outline.emplace_back(10.0f + static_cast<float>(p % 7), 3.0f * p);
    list.AddPolyline(outline.data(), points, IM_COL32_WHITE, ImDrawFlags_Closed, 1.0f);
}

// A loop drawing `steps` faces into a window's list with the room kept ahead of it, as the
// canvases do; `points(step)` is the size of the step's outline. Returns the times drawing moved
// the list's vertices or indices after the loop's first few steps: every move is a copy into
// fresh memory, and a list grown step by step moves ever larger buffers.
template <typename Points>
int DrawFaces(int steps, Points points) {
    ImDrawList& list = BeginFacesWindow();
    hmi::DrawListRoom room(list, static_cast<std::size_t>(steps));
    std::vector<ImVec2> outline;  // kept from face to face
    int late_moves = 0;
    for (int step = 0; step < steps; ++step) {
        room.After(static_cast<std::size_t>(step));
        const ImDrawVert* vertices = list.VtxBuffer.Data;
        const ImDrawIdx* indices = list.IdxBuffer.Data;
        DrawFace(list, outline, points(step));
        if (step >= kFewSteps && (list.VtxBuffer.Data != vertices || list.IdxBuffer.Data != indices)) ++late_moves;
    }
    ImGui::End();
    ImGui::Render();
    return late_moves;
}

// Small faces, large faces and a mix: the list's buffers never move after the loop's first few
// steps, and not at all in the next frame.
TEST_F(ListMovesTest, RoomKeptAheadMovesTheListOnlyEarly) {
    struct Case {
        const char* what;
        int (*points)(int step);
    };
    const Case cases[] = {
        {"near the guess", [](int) { return 20; }},
        {"far above the guess", [](int) { return 120; }},
        {"mixed", [](int step) { return step % 3 == 0 ? 200 : 8; }},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        EXPECT_EQ(DrawFaces(8000, c.points), 0) << c.what;
        large_allocations_ = 0;
        EXPECT_EQ(DrawFaces(8000, c.points), 0) << c.what << ", next frame";
        EXPECT_EQ(large_allocations_, 0) << c.what << ", next frame";
    }
}

// A loop whose first steps draw far more than the rest makes no more room ahead than its bound: room
// guessed from them for thousands of steps ran past what the system can hand out. Every face is
// still drawn.
TEST_F(ListMovesTest, RoomGuessedFromHeavyFirstStepsStaysWithinItsBound) {
    constexpr int kSteps = 10000;
    constexpr int kHeavySteps = 8;
    ImDrawList& list = BeginFacesWindow();
    hmi::DrawListRoom room(list, kSteps);
    std::vector<ImVec2> outline;  // kept from face to face
    for (int step = 0; step < kSteps; ++step) {
        room.After(static_cast<std::size_t>(step));
        DrawFace(list, outline, step < kHeavySteps ? 60000 : 4);
    }
    const std::size_t bound = hmi::DrawListRoom::kMostRoomBytes;
    EXPECT_LE(static_cast<std::size_t>(list.VtxBuffer.Capacity) * sizeof(ImDrawVert), bound);
    EXPECT_LE(static_cast<std::size_t>(list.IdxBuffer.Capacity) * sizeof(ImDrawIdx), bound);
    const int drawn = list.VtxBuffer.Size;
    ImGui::End();
    ImGui::Render();
    EXPECT_GT(drawn, kHeavySteps * 60000 + (kSteps - kHeavySteps) * 4);
    EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, drawn);
}

// A loop of `steps` steps that draws a face of `points(step)` points in each of its first `drawn`
// steps only, as a canvas does when its last widgets are on another page. Tells whether the room
// kept ahead moved the vertices at the last look, and leaves the frame open for the caller.
bool DrawFirstStepsOnly(int steps, int drawn, int (*points)(int step)) {
    ImDrawList& list = BeginFacesWindow();
    hmi::DrawListRoom room(list, static_cast<std::size_t>(steps));
    std::vector<ImVec2> outline;  // kept from face to face
    bool moved = false;
    for (int step = 0; step < steps; ++step) {
        const ImDrawVert* vertices = list.VtxBuffer.Data;
        room.After(static_cast<std::size_t>(step));
        if (step == drawn) moved = list.VtxBuffer.Data != vertices;
        if (step >= drawn) continue;
        DrawFace(list, outline, points(step));
    }
    return moved;
}

// Room made at a look after which nothing more is drawn leaves the list writable where its
// buffers now stand, and the frame renders.
TEST_F(ListMovesTest, RoomMadeWhenTheLastStepsDrawNothingLeavesTheListWritable) {
    struct Case {
        const char* what;
        int steps;
        int drawn;
        int (*points)(int step);
    };
    const Case cases[] = {
        {"a small page with widgets of another page after it", 12, 8, [](int) { return 2000; }},
        {"the look at 128, after faces that grew", 2000, 128, [](int step) { return step < 64 ? 4 : 400; }},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        EXPECT_TRUE(DrawFirstStepsOnly(c.steps, c.drawn, c.points)) << c.what << ": the room never moved the list";
        const ImDrawList& list = *ImGui::GetWindowDrawList();
        EXPECT_EQ(list._VtxWritePtr, list.VtxBuffer.Data + list.VtxBuffer.Size) << c.what;
        EXPECT_EQ(list._IdxWritePtr, list.IdxBuffer.Data + list.IdxBuffer.Size) << c.what;
        ImGui::End();
        ImGui::Render();
        EXPECT_TRUE(ImGui::GetDrawData()->Valid) << c.what;
    }
}

// The first frame of a page of thousands of widgets grows the canvas's list in a few steps, not
// face by face; every widget is still drawn.
TEST_F(ListMovesTest, FirstFrameOfALargePageMovesTheCanvasListFewTimes) {
    DisplayedProject project;
    HmiProjectModel& model = project.model;
    HmiPage page;
    page.id = 1;
    model.pages = {page};
    model.current_page_id = 1;
    const int kinds[] = {kHmiWidgetLamp, kHmiWidgetMeter, kHmiWidgetProgressBar, kHmiWidgetButton,
                         kHmiWidgetNumericDisplay};
    constexpr int kWidgets = 3000;
    AddSpreadWidgets(model, kWidgets, kinds, 90.0f, 40.0f, 1100.0f, 700.0f);

    // Some faces recorded, the rest painted directly: the list grows through both ways.
    project.display.face_cache.SetRecordingBudget(1000, std::numeric_limits<std::int64_t>::max());
    large_allocations_ = 0;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    bool modified = false;
    hmi::DrawRuntimePage(model, project.display, project.host, false, modified, false);
    ImGui::Render();
    EXPECT_LE(large_allocations_, 6);
    // Faces past the frame's recording budget were painted directly, not left out.
    EXPECT_GT(project.display.face_cache.deferred(), 0u);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, kWidgets * 20);
}

}  // namespace
