#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "app/app_test_support.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"

namespace {

constexpr ImU32 kPageOutline = 0xff96826eu;
constexpr ImU32 kHandleColor = 0xfffff0d7u;

// The designer in a fixed window at zoom 1, driven frame by frame with the pointer; each frame
// is bracketed by the workspace's edit transaction, committed while the button is up.
class DesignerWindow : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Escape] = 256;
        hmi = MakeHmi();
        hmi->widgets.clear();
        hmi->current_page_id = hmi->pages.front().id;
        hmi->canvas_fit_frames = 0;
        hmi->designer_zoom = 1.0f;
        HmiWidget widget;
        widget.id = 1;
        widget.page_id = hmi->current_page_id;
        widget.x = 100;
        widget.y = 100;
        widget.width = 100;
        widget.height = 50;
        hmi->widgets.push_back(widget);
        hmi->next_widget_id = 2;
    }

    void Frame(ImVec2 at, bool down, bool escape = false) {
        ImGui::GetIO().KeysDown[256] = escape;
        driver.Step(at, down);
        if (!down) hmi->CommitEdit();
    }

    PointerDriver driver{"运行页面编程器", [this] {
        hmi->BeginEdit();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1200.0f, 780.0f));
        hmi->DrawDesigner(modified);
    }};

    // The screen point of a design point, from the page outline the last frame drew.
    ImVec2 Screen(float x, float y) const {
        ImVec2 origin(1e9f, 1e9f);
        ForEachVertex([&](const ImDrawVert& v) {
            if (v.col != kPageOutline) return;
            origin.x = std::min(origin.x, v.pos.x);
            origin.y = std::min(origin.y, v.pos.y);
        });
        return ImVec2(origin.x + x, origin.y + y);
    }

    int CountColor(ImU32 color) const {
        int count = 0;
        ForEachVertex([&](const ImDrawVert& v) { count += v.col == color ? 1 : 0; });
        return count;
    }

    template <typename Visit>
    static void ForEachVertex(const Visit& visit) {
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const ImDrawList* list = data->CmdLists[i];
            for (const ImDrawVert& v : list->VtxBuffer) visit(v);
        }
    }

    std::unique_ptr<RuntimeHmi> hmi;
    bool modified = false;
};

TEST_F(DesignerWindow, DragSnapsToTheGridAndIsOneUndoStep) {
    hmi->designer_snap = true;
    Frame(ImVec2(-100, -100), false);
    const ImVec2 press = Screen(150, 120);
    Frame(press, false);
    Frame(press, true);
    EXPECT_GT(CountColor(kHandleColor), 0) << "the pressed widget shows its handles";
    for (int step = 1; step <= 4; ++step) Frame(ImVec2(press.x + 37.0f * step / 4, press.y + 11.0f * step / 4), true);
    Frame(ImVec2(press.x + 37.0f, press.y + 11.0f), false);
    EXPECT_TRUE(modified);
    EXPECT_FLOAT_EQ(hmi->widgets[0].x, 140);
    EXPECT_FLOAT_EQ(hmi->widgets[0].y, 120);
    EXPECT_EQ(hmi->undo_stack.size(), 1u);
    ASSERT_TRUE(hmi->Undo());
    EXPECT_FLOAT_EQ(hmi->widgets[0].x, 100);
}

TEST_F(DesignerWindow, ResizeStopsAtTheMinimumAndEscapeRestores) {
    Frame(ImVec2(-100, -100), false);
    const ImVec2 inside = Screen(150, 120);
    Frame(inside, false);
    Frame(inside, true);
    Frame(inside, false);
    const ImVec2 corner = Screen(200, 150);
    Frame(corner, false);
    Frame(corner, true);
    Frame(Screen(0, 0), true);
    EXPECT_FLOAT_EQ(hmi->widgets[0].width, 16);
    EXPECT_FLOAT_EQ(hmi->widgets[0].height, 16);
    Frame(Screen(0, 0), true, true);
    EXPECT_FLOAT_EQ(hmi->widgets[0].width, 100);
    EXPECT_FLOAT_EQ(hmi->widgets[0].height, 50);
    Frame(Screen(0, 0), false);
    EXPECT_TRUE(hmi->undo_stack.empty()) << "an escaped gesture leaves no undo step";
}

TEST_F(DesignerWindow, AVectorSymbolDraggedFromTheLibraryLandsCentredOnTheRelease) {
    Frame(ImVec2(-100, -100), false);
    struct Case {
        float x, y;        // design point of the release
        float left, top;   // the new widget's corner
    };
    for (const Case& c : {Case{400, 300, 350, 250}, Case{20, 30, 0, 0}}) {
        hmi->pending_widget_type = 9;
        hmi->pending_vector_symbol = 5;
        const ImVec2 at = Screen(c.x, c.y);
        Frame(at, true);
        Frame(at, false);
        const HmiWidget& added = hmi->widgets.back();
        EXPECT_EQ(added.vector_symbol, 5);
        EXPECT_EQ(added.name, "风机" + std::to_string(added.id));
        // The pointer lands on whole pixels.
        EXPECT_NEAR(added.x, c.left, 1.0f);
        EXPECT_NEAR(added.y, c.top, 1.0f);
        EXPECT_FLOAT_EQ(added.width, 100);
        EXPECT_EQ(hmi->pending_widget_type, -1);
        EXPECT_EQ(hmi->pending_vector_symbol, -1);
    }
    EXPECT_EQ(hmi->widgets.size(), 3u);
}

}  // namespace
