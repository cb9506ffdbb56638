// The path node editor driven frame by frame: the pointer on its canvas and buttons, the model
// read after each gesture, the canvas found in the modal's draw data.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "editor/editor_state.h"
#include "editor/placed_widget.h"
#include "editor/vector/path_editor_window.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"

namespace {

constexpr const char* kTitle = "路径节点编辑";

class PathEditor : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Delete] = 261;
        io.KeyMap[ImGuiKey_Escape] = 256;
        model = MakeModel();
        editor = std::make_unique<hmi::EditorState>();
        model->current_page_id = 1;
        HmiWidget& widget = PlaceWidget(*model, 5, 1, 100, 100);
        widget.type = kHmiWidgetImage;
        widget.vector_symbol = 24;
        widget.name = "轮廓件";
        editor->path_editor_widget_id = 5;
        driver = std::make_unique<PointerDriver>(kTitle, [this] { Draw(); });
    }

    void TearDown() override {
        driver.reset();
        editor.reset();
        model.reset();
        HeadlessGuiTest::TearDown();
    }

    // One editing frame as the workspace brackets it.
    void Draw() {
        model->BeginEdit();
        hmi::DrawPathEditor(*model, *editor, modified);
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) model->CommitEdit();
    }

    HmiCustomPath& Path() { return model->widgets.front().custom_path; }

    // The canvas square: the largest frame-coloured square of the modal's draw data.
    void FindCanvas() {
        driver->Step();
        driver->Step();
        const ImGuiWindow* window = ImGui::FindWindowByName(kTitle);
        ASSERT_NE(window, nullptr);
        const ImU32 frame = ImGui::GetColorU32(ImGuiCol_FrameBg);
        const ImVector<ImDrawVert>& v = window->DrawList->VtxBuffer;
        side = 0.0f;
        for (int i = 0; i + 3 < v.Size; ++i) {
            if (v[i].col != frame || v[i + 1].col != frame || v[i + 2].col != frame || v[i + 3].col != frame) continue;
            const float w = v[i + 2].pos.x - v[i].pos.x;
            const float h = v[i + 2].pos.y - v[i].pos.y;
            if (w >= 80.0f && std::abs(w - h) < 0.5f && w > side) {
                side = w;
                origin = v[i].pos;
            }
        }
        ASSERT_GT(side, 0.0f) << "no canvas drawn";
    }

    // One screen pixel in percent: the GUI library floors the pointer to whole pixels.
    float Pixel() const { return 100.0f / side; }

    // An item of the controls of one contour, which sit in an id scope of the contour's index.
    ImGuiID ContourItem(const char* label, int contour) const {
        const ImGuiWindow* window = ImGui::FindWindowByName(kTitle);
        return ImHashStr(label, 0, ImHashData(&contour, sizeof contour, window->ID));
    }

    ImVec2 At(float x, float y) const { return ImVec2(origin.x + side * x / 100.0f, origin.y + side * y / 100.0f); }

    // Press at one place, drag through the others and release at the last.
    void Drag(ImVec2 from, ImVec2 to) {
        driver->Step(from);
        driver->Step(from, true);
        driver->Step(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2), true);
        driver->Step(to, true);
        driver->Step(to);
    }

    void DoubleClick(ImVec2 at) {
        driver->Step(at);
        driver->Step(at, true);
        driver->Step(at);
        driver->Step(at, true);
        driver->Step(at);
    }

    void PressKey(ImGuiKey key) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[io.KeyMap[key]] = true;
        driver->Step();
        io.KeysDown[io.KeyMap[key]] = false;
        driver->Step();
    }

    std::unique_ptr<TestProjectModel> model;
    std::unique_ptr<hmi::EditorState> editor;
    std::unique_ptr<PointerDriver> driver;
    bool modified = false;
    ImVec2 origin;
    float side = 0.0f;
};

TEST_F(PathEditor, ClosesAtOnceForAWidgetItMayNotEdit) {
    struct Case {
        const char* name;
        std::function<void(TestProjectModel&, HmiWidget&)> arrange;
    };
    const Case cases[] = {
        {"locked", [](TestProjectModel&, HmiWidget& w) { w.locked = true; }},
        {"linked to a master", [](TestProjectModel&, HmiWidget& w) { w.vector_master_id = 3; }},
        {"on another page", [](TestProjectModel&, HmiWidget& w) { w.page_id = 2; }},
        {"not the custom path", [](TestProjectModel&, HmiWidget& w) { w.vector_symbol = 0; }},
        {"without the engineer role", [](TestProjectModel& h, HmiWidget&) { h.engineer = false; }},
    };
    // Each case starts from a fresh editor.
    for (const Case& c : cases) {
        driver->Step();
        EXPECT_NE(ImGui::FindWindowByName(kTitle), nullptr);
        EXPECT_EQ(editor->path_editor_widget_id, 5);
        c.arrange(*model, model->widgets.front());
        driver->Step();
        EXPECT_EQ(editor->path_editor_widget_id, 0) << c.name;
        TearDown();
        SetUp();
    }
    driver->Step();
    PressKey(ImGuiKey_Escape);
    EXPECT_EQ(editor->path_editor_widget_id, 0) << "Escape closes the editor";
}

TEST_F(PathEditor, DraggingANodeBeyondTheEdgeStopsItAtTheBoxAndCarriesItsControlPoints) {
    // Node 0 at (15, 20) between the curved segments 5 (from node 5) and 0.
    ASSERT_TRUE(Path().ToggleSegmentCurve(0, true));
    ASSERT_TRUE(Path().ToggleSegmentCurve(5, true));
    const HmiPathCurve after = Path().curves[0];
    const HmiPathCurve before = Path().curves[5];
    FindCanvas();
    Drag(At(15, 20), ImVec2(origin.x - 60.0f, origin.y - 60.0f));
    EXPECT_EQ(Path().points[0], (HmiPathPoint{0, 0}));
    // The node moved by (-15, -20); so did the control points next to it, each clamped.
    EXPECT_FLOAT_EQ(Path().curves[0].x1, after.x1 - 15.0f);
    EXPECT_NEAR(Path().curves[0].y1, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Path().curves[0].x2, after.x2) << "the far control point stays";
    EXPECT_FLOAT_EQ(Path().curves[5].x2, 0.0f);
    EXPECT_NEAR(Path().curves[5].y2, before.y2 - 20.0f, 1e-4f);
    EXPECT_TRUE(modified);
    EXPECT_EQ(model->undo_stack.size(), 1u) << "the whole drag is one undo step";

    // A drag on empty canvas moves nothing.
    Drag(At(50, 60), At(70, 70));
    EXPECT_EQ(model->undo_stack.size(), 1u);
}

TEST_F(PathEditor, DoubleClickOnASegmentInsertsANodeThereAndSelectsIt) {
    FindCanvas();
    DoubleClick(At(50, 20));
    ASSERT_EQ(Path().points.size(), 7u);
    EXPECT_NEAR(Path().points[1].x, 50.0f, Pixel());
    EXPECT_FLOAT_EQ(Path().points[1].y, 20.0f) << "the new node stays on the segment";
    EXPECT_EQ(Path().points[2], (HmiPathPoint{85, 20}));
    // The new node is the selected one: Delete takes it out again.
    PressKey(ImGuiKey_Delete);
    EXPECT_EQ(Path().points, HmiCustomPath().points);

    // A double click on a node inserts nothing.
    DoubleClick(At(85, 45));
    EXPECT_EQ(Path().points.size(), 6u);
}

TEST_F(PathEditor, DeleteRemovesTheClickedNodeButKeepsTheMinimum) {
    FindCanvas();
    // A click 6 px beside node 2 selects it and moves nothing.
    const ImVec2 beside(At(85, 45).x + 6.0f, At(85, 45).y + 0.7f);
    Drag(beside, beside);
    EXPECT_EQ(Path(), HmiCustomPath());
    EXPECT_TRUE(model->undo_stack.empty());
    PressKey(ImGuiKey_Delete);
    ASSERT_EQ(Path().points.size(), 5u);
    EXPECT_EQ(Path().points[2], (HmiPathPoint{55, 45}));
    for (int i = 0; i < 4; ++i) PressKey(ImGuiKey_Delete);
    EXPECT_EQ(Path().points.size(), 3u) << "a closed path keeps three nodes";
    ASSERT_GE(driver->Find(ContourItem("-", 0)).x, 0.0f);
    EXPECT_TRUE(driver->disabled);
}

TEST_F(PathEditor, ANewHoleGoesToTheFirstFreeGridSpotAndBecomesTheEditedContour) {
    FindCanvas();
    ASSERT_TRUE(driver->Click(driver->Id("+ 孔洞")));
    ASSERT_EQ(Path().holes.size(), 1u);
    // (20, 20) and the rest of that row cross the outline's top edge; (20, 30) is inside.
    EXPECT_EQ(Path().holes[0].points, (std::vector<HmiPathPoint>{{16, 26}, {24, 26}, {24, 34}, {16, 34}}));
    EXPECT_NE(driver->Text().find("孔洞 1"), std::string::npos) << "the combo shows the new hole";
    ASSERT_GE(driver->Find(ContourItem("闭合", 1)).x, 0.0f);
    EXPECT_TRUE(driver->disabled) << "a path with holes stays closed";

    // The hole is the contour being edited now: its node 0 follows a drag, the outline's does not.
    Drag(At(16, 26), At(18, 28));
    EXPECT_NEAR(Path().holes[0].points[0].x, 18.0f, Pixel());
    EXPECT_NEAR(Path().holes[0].points[0].y, 28.0f, Pixel());
    EXPECT_EQ(Path().points[0], (HmiPathPoint{15, 20}));

    // Removing the hole asks first.
    ASSERT_TRUE(driver->Click(driver->Id("删除孔洞…")));
    EXPECT_EQ(Path().holes.size(), 1u);
    PointerDriver confirm("删除孔洞确认", [this] { Draw(); });
    ASSERT_TRUE(confirm.Click(confirm.Id("确认删除")));
    EXPECT_TRUE(Path().holes.empty());
}

TEST_F(PathEditor, AnOutlineWithoutRoomForAHoleSaysSoAndStaysAsItWas) {
    Path().points = {{0, 0}, {12, 0}, {0, 12}};
    FindCanvas();
    ASSERT_TRUE(driver->Click(driver->Id("+ 孔洞")));
    EXPECT_TRUE(Path().holes.empty());
    EXPECT_NE(driver->Text().find("找不到可放置初始孔洞的内部区域"), std::string::npos);
    EXPECT_TRUE(model->undo_stack.empty());
}

TEST_F(PathEditor, PlusOnTheLastNodeOfAnOpenPathSplitsTheLastSegment) {
    Path().closed = false;
    Path().points = {{10, 10}, {50, 10}, {90, 50}};
    FindCanvas();
    Drag(At(90, 50), At(90, 50));
    ASSERT_TRUE(driver->Click(ContourItem("+", 0)));
    ASSERT_EQ(Path().points.size(), 4u);
    EXPECT_EQ(Path().points[2], (HmiPathPoint{70, 30})) << "the midpoint of the last segment";
    EXPECT_EQ(Path().points[3], (HmiPathPoint{90, 50}));
}

TEST_F(PathEditor, ResettingTheOutlineAfterConfirmationDropsItsHoles) {
    HmiCustomPath hole;
    hole.points = {{20, 25}, {30, 25}, {30, 35}};
    Path().holes = {hole};
    Path().points[0] = {10, 10};
    FindCanvas();
    ASSERT_TRUE(driver->Click(ContourItem("重置…", 0)));
    EXPECT_EQ(Path().holes.size(), 1u) << "nothing happens before the confirmation";
    PointerDriver confirm("重置路径确认", [this] { Draw(); });
    ASSERT_TRUE(confirm.Click(confirm.Id("确认重置")));
    EXPECT_EQ(Path(), HmiCustomPath());
    EXPECT_EQ(model->undo_stack.size(), 1u);
}

}  // namespace
