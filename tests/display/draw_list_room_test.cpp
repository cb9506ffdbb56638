#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "display/display_test_host.h"
#include "display/draw_list_room.h"
#include "display/runtime_display.h"
#include "model/records/enumerations.h"
#include "platform/large_pages.h"
#include "support/counted_gui_allocations.h"
#include "support/room_bound_frames.h"
#include "support/spread_widgets.h"
#include "support/window_corners.h"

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

// A loop told what it draws in all, as a page's recorded faces tell, whose first steps draw far
// more than the rest: the room is made before the first step and the list never moves, where the
// guess from those steps alone moves it. A loop drawing past what it was told is measured again.
TEST_F(ListMovesTest, ALoopToldWhatItDrawsKeepsTheRoomMadeForIt) {
    constexpr int kSteps = 2000;
    // Draws the loop told `told`; what it drew, and whether the list moved after the room was made.
    const auto draw = [](const hmi::DrawSize& told, hmi::DrawSize& drawn) {
        ImDrawList& list = BeginFacesWindow();
        const int vertices_before = list.VtxBuffer.Size;
        const int indices_before = list.IdxBuffer.Size;
        hmi::DrawListRoom room(list, kSteps, told);
        const ImDrawVert* first_vertices = list.VtxBuffer.Data;
        std::vector<ImVec2> outline;  // kept from face to face
        bool moved = false;
        for (int step = 0; step < kSteps; ++step) {
            room.After(static_cast<std::size_t>(step));
            DrawFace(list, outline, step < kFewSteps ? 120 : 12);
            moved = moved || list.VtxBuffer.Data != first_vertices;
        }
        drawn = {static_cast<std::size_t>(list.VtxBuffer.Size - vertices_before),
                 static_cast<std::size_t>(list.IdxBuffer.Size - indices_before), 1};
        ImGui::End();
        ImGui::Render();
        return moved;
    };
    hmi::DrawSize all;
    EXPECT_TRUE(draw({}, all)) << "told nothing";
    struct Case {
        const char* what;
        double told;
        bool moves;
    };
    for (const Case& c : {Case{"told what it draws", 1.0, false}, Case{"told half of it", 0.5, true}}) {
        TearDown();
        SetUp();
        const auto part = [&](std::size_t n) { return static_cast<std::size_t>(c.told * static_cast<double>(n)); };
        hmi::DrawSize drawn;
        EXPECT_EQ(draw({part(all.vertices), part(all.indices), 1}, drawn), c.moves) << c.what;
        EXPECT_EQ(drawn.vertices, all.vertices) << c.what;
    }
}

// Which of a list's buffers a loop's steps fill.
enum class Fills { kVertices, kIndices, kCommands };

// The filled buffer as it stands, and the elements of it the bound holds: vertices of 20 bytes,
// indices of 2 and draw commands.
struct FilledBuffer {
    int size = 0;
    int capacity = 0;
    const void* data = nullptr;
    int most = 0;
};

template <typename T>
FilledBuffer BufferView(const ImVector<T>& buffer) {
    return {buffer.Size, buffer.Capacity, buffer.Data, static_cast<int>(hmi::DrawListRoom::kMostRoomBytes / sizeof(T))};
}

FilledBuffer BufferOf(const ImDrawList& list, Fills fills) {
    switch (fills) {
    case Fills::kVertices: return BufferView(list.VtxBuffer);
    case Fills::kIndices: return BufferView(list.IdxBuffer);
    case Fills::kCommands: return BufferView(list.CmdBuffer);
    }
    return {};
}

// Adds exactly `count` elements to the filled buffer (an index buffer's with one vertex for them
// to name).
void Fill(ImDrawList& list, Fills fills, int count) {
    if (count == 0) return;
    const ImVec2 uv = list._Data->TexUvWhitePixel;
    switch (fills) {
    case Fills::kVertices:
        // In runs a 16-bit index reaches.
        for (int left = count; left > 0; left -= 30000) {
            const int run = std::min(left, 30000);
            list.PrimReserve(0, run);
            for (int k = 0; k < run; ++k) list.PrimWriteVtx(ImVec2(10.0f, 3.0f * k), uv, IM_COL32_WHITE);
        }
        break;
    case Fills::kIndices:
        list.PrimReserve(count, 1);
        list.PrimWriteVtx(ImVec2(10.0f, 10.0f), uv, IM_COL32_WHITE);
        for (int k = 0; k < count; ++k) list.PrimWriteIdx(static_cast<ImDrawIdx>(list._VtxCurrentIdx - 1));
        break;
    case Fills::kCommands:
        for (int k = 0; k < count; ++k) list.AddDrawCmd();
        break;
    }
}

// The room made at the bound and around it, in each buffer. A loop's first 8 steps fill one buffer
// evenly and the rest draw nothing, so that the first look guesses the buffer will hold `guess`
// elements at the loop's end: a guess whose margin reaches the bound exactly, or passes it by one
// element or by far, takes the bound's room and no more; one a little under still takes its margin.
// A list already holding more than the bound is left where it is, and so is one whose loop is too
// short or too empty to measure. In every case the list is left writable where its buffers stand
// and every element drawn reaches the frame.
TEST_F(ListMovesTest, RoomMadeAtItsBoundForEachBuffer) {
    enum class Room { kTheBound, kUnderTheBound, kNone };
    // The loop's steps are made to fit `guess`; with none, they are `steps`.
    struct Case {
        const char* what;
        Fills fills;
        int per_step;
        int guess;
        int steps;
        bool held_past_the_bound;
        Room room;
    };
    // Vertices: 13421772 at the bound, 1.5 times 8947848; commands: 4793490, 1.5 times 3195660;
    // indices: 134217728, between 1.5 times 89478485 and 89478486.
    const Case cases[] = {
        {"vertices, guessed at the bound", Fills::kVertices, 1, 8947848, 0, false, Room::kTheBound},
        {"vertices, one over", Fills::kVertices, 1, 8947849, 0, false, Room::kTheBound},
        {"vertices, one under", Fills::kVertices, 1, 8947847, 0, false, Room::kUnderTheBound},
        {"vertices, far past", Fills::kVertices, 100000, 0, 10000, false, Room::kTheBound},
        {"indices, the first guess over", Fills::kIndices, 1, 89478486, 0, false, Room::kTheBound},
        {"indices, the last guess under", Fills::kIndices, 1, 89478485, 0, false, Room::kUnderTheBound},
        {"indices, far past", Fills::kIndices, 300000, 0, 10000, false, Room::kTheBound},
        {"commands, guessed at the bound", Fills::kCommands, 1, 3195660, 0, false, Room::kTheBound},
        {"commands, one over", Fills::kCommands, 1, 3195661, 0, false, Room::kTheBound},
        {"commands, far past", Fills::kCommands, 20000, 0, 10000, false, Room::kTheBound},
        {"vertices held past the bound", Fills::kVertices, 100000, 0, 10000, true, Room::kNone},
        {"commands held past the bound", Fills::kCommands, 20000, 0, 10000, true, Room::kNone},
        {"no steps", Fills::kVertices, 1, 0, 0, false, Room::kNone},
        {"one step", Fills::kVertices, 1, 0, 1, false, Room::kNone},
        {"nothing drawn", Fills::kVertices, 0, 0, 10000, false, Room::kNone},
    };
    constexpr int kMeasured = 8;
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        ImDrawList& list = BeginFacesWindow();
        if (c.held_past_the_bound) {
            list.VtxBuffer.reserve(BufferView(list.VtxBuffer).most + 1);
            list.IdxBuffer.reserve(BufferView(list.IdxBuffer).most + 1);
            list.CmdBuffer.reserve(BufferView(list.CmdBuffer).most + 1);
        }
        const FilledBuffer before = BufferOf(list, c.fills);
        const int first = before.size;
        const int steps = c.guess > 0 ? (c.guess - first) / c.per_step : c.steps;
        hmi::DrawListRoom room(list, static_cast<std::size_t>(steps));
        int measured_capacity = before.capacity;
        for (int step = 0; step < steps; ++step) {
            room.After(static_cast<std::size_t>(step));
            if (step == kMeasured) measured_capacity = BufferOf(list, c.fills).capacity;
            if (step < kMeasured) Fill(list, c.fills, c.per_step);
        }
        const FilledBuffer after = BufferOf(list, c.fills);
        const int most = after.most;
        switch (c.room) {
        case Room::kTheBound: EXPECT_EQ(measured_capacity, most) << c.what; break;
        case Room::kUnderTheBound:
            EXPECT_LT(measured_capacity, most) << c.what;
            EXPECT_GE(measured_capacity, c.guess) << c.what;
            break;
        case Room::kNone:
            EXPECT_EQ(after.data, before.data) << c.what;
            EXPECT_EQ(after.capacity, before.capacity) << c.what;
            break;
        }
        EXPECT_EQ(after.size - first, c.per_step * std::min(steps, kMeasured)) << c.what;
        EXPECT_EQ(list._VtxWritePtr, list.VtxBuffer.Data + list.VtxBuffer.Size) << c.what;
        EXPECT_EQ(list._IdxWritePtr, list.IdxBuffer.Data + list.IdxBuffer.Size) << c.what;
        const int vertices = list.VtxBuffer.Size;
        const int indices = list.IdxBuffer.Size;
        ImGui::End();
        ImGui::Render();
        const ImDrawData& drawn = *ImGui::GetDrawData();
        EXPECT_TRUE(drawn.Valid) << c.what;
        EXPECT_EQ(drawn.TotalVtxCount, vertices) << c.what;
        EXPECT_EQ(drawn.TotalIdxCount, indices) << c.what;
    }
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

// A runtime page of thousands of light widgets after one far heavier, its first widget dashed
// (`dashed`) or whole.
void HeavyFirstPage(HmiProjectModel& model, bool dashed) {
    HmiPage page;
    page.id = 1;
    model.pages = {page};
    model.current_page_id = 1;
    model.widgets.clear();
    model.widgets.push_back(ZigzagPathWidget(100000, 1, 20.0f, 20.0f, 1000.0f, 600.0f, dashed));
    const int kinds[] = {kHmiWidgetLamp, kHmiWidgetMeter, kHmiWidgetProgressBar, kHmiWidgetButton,
                         kHmiWidgetNumericDisplay};
    AddSpreadWidgets(model, 3000, kinds, 90.0f, 40.0f, 1100.0f, 700.0f);
}

// One runtime frame of `project`'s page; the canvas's list.
const ImDrawList& RuntimeFrame(DisplayedProject& project) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    bool modified = false;
    hmi::DrawRuntimePage(project.model, project.display, project.host, false, modified, false);
    ImGui::Render();
    const ImDrawList* canvas = FirstListOfWindow("/hmi_canvas");
    if (canvas == nullptr) ADD_FAILURE() << "no canvas";
    return canvas != nullptr ? *canvas : *ImGui::GetWindowDrawList();
}

// A page whose first widget draws as much as thousands of the others, so that the room guessed
// from the first steps runs past its bound, then the same widget light, then heavy again: the list
// keeps its buffers from frame to frame. Each frame draws what a first frame of the same page in a
// fresh display draws, and the canvas's vertices were never given more room than the bound.
TEST_F(ListMovesTest, HeavyFirstWidgetThenLightThenHeavyDrawsEveryWidgetOfTheRuntimePage) {
    const bool dashed[] = {true, false, true};
    std::vector<DrawnCorner> fresh[2];
    for (const bool heavy : {false, true}) {
        TearDown();
        SetUp();
        DisplayedProject project;
        HeavyFirstPage(project.model, heavy);
        RuntimeFrame(project);
        fresh[heavy] = CornersOfWindows("/hmi_canvas");
    }
    ASSERT_GT(fresh[true].size(), fresh[false].size() + 200000);

    TearDown();
    SetUp();
    DisplayedProject project;
    for (std::size_t frame = 0; frame < std::size(dashed); ++frame) {
        HeavyFirstPage(project.model, dashed[frame]);
        large_allocations_ = 0;
        const ImDrawList& canvas = RuntimeFrame(project);
        ExpectFrameWithinTheRoomBound(canvas, frame, large_allocations_, fresh[dashed[frame]], "/hmi_canvas");
    }
}

}  // namespace

namespace {

// One buffer of a list as it stands, and how far its room is written.
struct BufferState {
    const void* data = nullptr;
    int capacity = 0;
    int size = 0;
    std::size_t element = 0;
    hmi::RoomWriting::Buffer written;
};

template <typename T>
BufferState StateOf(const ImVector<T>& vector, const hmi::RoomWriting::Buffer& written) {
    return {vector.Data, vector.Capacity, vector.Size, sizeof(T), written};
}

std::vector<BufferState> StatesOf(const ImDrawList& list, const hmi::RoomWriting& writing) {
    return {StateOf(list.VtxBuffer, writing.vertices), StateOf(list.IdxBuffer, writing.indices),
            StateOf(list.CmdBuffer, writing.commands)};
}

// Whether the mapping that holds `address` asks the system for small pages only ("nh" among its
// flags in /proc/self/smaps).
bool AdvisedSmallPages(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long begin = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2) inside = begin <= at && at < end;
        if (inside && line.starts_with("VmFlags:")) return (line + " ").find(" nh ") != std::string::npos;
    }
    return false;
}

// The start of the first whole large page at or past `byte` of `data`.
const void* FirstWholeLargePage(const void* data, std::size_t byte) {
    const std::uintptr_t page = hmi::platform::kLargePageBytes;
    return reinterpret_cast<const void*>((reinterpret_cast<std::uintptr_t>(data) + byte + page - 1) & ~(page - 1));
}

}  // namespace

// A list readied between frames for a page switched to, a step at a call, from every state a last
// frame leaves it in. Each step either moves one buffer to hold its part, or writes a step's room of
// one buffer, beginning where the last write ended or, in a buffer moved since, at its items; the
// items the last frame drew stay as drawn. The steps end with every buffer holding its part, the room
// up to it written and left to small pages; a call after that takes none. A list that holds the page
// in its items, or a page of nothing, takes no step.
TEST_F(ListMovesTest, RoomIsReadiedAheadOneBufferMoveOrOneStepOfSmallPagesAtATime) {
    struct Case {
        const char* what;
        // The items the last frame drew, and the room the buffers had, of vertices, indices and commands.
        int items[3];
        int capacity[3];
        hmi::DrawSize size;
        bool frame_moves_vertices_midway;
        int moves;
    };
    const hmi::DrawSize page{900000, 1350000, 20000};
    const Case cases[] = {
        {"a list of a few items", {4, 6, 1}, {0, 0, 0}, page, false, 3},
        {"room made before, unwritten", {4, 6, 1}, {1400000, 2100000, 40000}, page, false, 0},
        {"a large page's items, a larger page", {600000, 900000, 10000}, {0, 0, 0}, page, false, 3},
        {"room for the vertices only", {4, 6, 1}, {1400000, 0, 0}, page, false, 2},
        {"a frame moves the vertices between steps", {4, 6, 1}, {0, 0, 0}, page, true, 3},
        {"items past the page", {950000, 1400000, 30000}, {0, 0, 0}, page, false, 0},
        {"a page of nothing", {4, 6, 1}, {0, 0, 0}, {}, false, 0},
        {"one vertex, one index, one command", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, false, 3},
    };
    for (const Case& c : cases) {
        ImDrawList list(ImGui::GetDrawListSharedData());
        list.VtxBuffer.reserve(c.capacity[0]);
        list.IdxBuffer.reserve(c.capacity[1]);
        list.CmdBuffer.reserve(c.capacity[2]);
        list.VtxBuffer.resize(c.items[0]);
        list.IdxBuffer.resize(c.items[1]);
        list.CmdBuffer.resize(c.items[2]);
        for (int v = 0; v < list.VtxBuffer.Size; ++v) list.VtxBuffer[v] = {ImVec2(static_cast<float>(v), 1.0f), {}, 7u};
        for (int i = 0; i < list.IdxBuffer.Size; ++i) list.IdxBuffer[i] = static_cast<ImDrawIdx>(i * 3);
        hmi::RoomWriting writing;
        int moves = 0;
        int steps = 0;
        bool frame_moved = false;
        while (steps < 10000) {
            const std::vector<BufferState> before = StatesOf(list, writing);
            if (!hmi::RoomAheadStep(list, c.size, writing)) break;
            ++steps;
            const std::vector<BufferState> after = StatesOf(list, writing);
            int changed = 0;
            for (std::size_t b = 0; b < after.size(); ++b) {
                if (after[b].data != before[b].data) {
                    ++moves;
                    ++changed;
                    continue;
                }
                if (after[b].written.data == before[b].written.data &&
                    after[b].written.bytes == before[b].written.bytes)
                    continue;
                ++changed;
                const std::size_t items = static_cast<std::size_t>(after[b].size) * after[b].element;
                const std::size_t from =
                    before[b].written.data == after[b].data ? std::max(before[b].written.bytes, items) : items;
                const std::size_t to = after[b].written.bytes;
                EXPECT_EQ(after[b].written.data, after[b].data) << c.what;
                ASSERT_GT(to, from) << c.what << ": buffer " << b;
                EXPECT_LE(to - from, hmi::kRoomAheadStepBytes)
                    << c.what << ": buffer " << b << ", " << from << " to " << to;
            }
            EXPECT_EQ(changed, 1) << c.what << ": step " << steps;
            // A frame drawing into the vertices moved them after the first room was written.
            if (c.frame_moves_vertices_midway && !frame_moved && writing.vertices.bytes > 0) {
                list.VtxBuffer.reserve(list.VtxBuffer.Capacity * 2);
                frame_moved = true;
            }
        }
        EXPECT_EQ(moves, c.moves) << c.what;
        EXPECT_EQ(c.frame_moves_vertices_midway, frame_moved) << c.what;
        EXPECT_FALSE(hmi::RoomAheadStep(list, c.size, writing)) << c.what << ": no step once ready";
        const std::vector<BufferState> ready = StatesOf(list, writing);
        const std::size_t wanted[] = {c.size.vertices, c.size.indices, c.size.commands};
        for (std::size_t b = 0; b < ready.size(); ++b) {
            EXPECT_GE(static_cast<std::size_t>(ready[b].capacity), wanted[b]) << c.what << ": buffer " << b;
            const std::size_t items = static_cast<std::size_t>(ready[b].size) * ready[b].element;
            if (wanted[b] * ready[b].element > items) {
                EXPECT_EQ(ready[b].written.data, ready[b].data) << c.what << ": buffer " << b;
                EXPECT_EQ(ready[b].written.bytes, wanted[b] * ready[b].element) << c.what << ": buffer " << b;
            }
            // The room written ahead lies in small pages where it spans a whole large one.
            const std::size_t capacity = static_cast<std::size_t>(ready[b].capacity) * ready[b].element;
            const void* large_page = FirstWholeLargePage(ready[b].data, items);
            const bool spans_one = static_cast<const char*>(large_page) + hmi::platform::kLargePageBytes <=
                                   static_cast<const char*>(ready[b].data) + capacity;
            if (steps > 0 && spans_one) EXPECT_TRUE(AdvisedSmallPages(large_page)) << c.what << ": buffer " << b;
        }
        if (c.size.vertices == 0 || c.items[0] >= static_cast<int>(c.size.vertices)) EXPECT_EQ(steps, 0) << c.what;
        for (int v = 0; v < list.VtxBuffer.Size; ++v)
            ASSERT_EQ(list.VtxBuffer[v].pos.x, static_cast<float>(v)) << c.what << ": vertex " << v;
        for (int i = 0; i < list.IdxBuffer.Size; ++i)
            ASSERT_EQ(list.IdxBuffer[i], static_cast<ImDrawIdx>(i * 3)) << c.what << ": index " << i;
    }
}
