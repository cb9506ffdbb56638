/*
 * Checks mouse gestures in the page designer: moving, resizing, rubber-band selection, cancelling,
 * nudging and dropping new widgets. A gesture is a press, some drags and a release that share the
 * drag state in the editor, while the widgets change in the model. The fixture helper wraps this
 * order in one edit transaction, and some tests call the steps one by one to look at the state in
 * between.
 */
#include <gtest/gtest.h>

#include <memory>

#include "editor/designer_gestures.h"
#include "editor/designer_project.h"
#include "editor/placed_widget.h"
#include "model/records/enumerations.h"

namespace {

class DesignerGestures : public ::testing::Test, protected DesignerProject {
protected:
    void SetUp() override {
        Reset();
        model->widgets.clear();
        model->current_page_id = model->pages.front().id;
        // At zoom 1 a pointer distance equals the same distance on the page, so the expected
        // positions need no scaling.
        editor->designer_zoom = 1.0f;
    }

    HmiWidget& Add(int id, float x, float y, float w = 100, float h = 50, int group = 0) {
        HmiWidget& widget = PlaceWidget(*model, id, model->current_page_id, x, y, group);
        widget.width = w;
        widget.height = h;
        return widget;
    }

    // One press-drag-release gesture inside the workspace's edit transaction.
    bool Gesture(float x0, float y0, float x1, float y1, bool ctrl = false) {
        bool modified = false;
        // The transaction opens before the press and closes after the release, so the drag calls
        // together make one undo step.
        model->BeginEdit();
        hmi::PressDesigner(*model, *editor, x0, y0, ctrl);
        // The drag to the halfway point means the result has to follow from the start of the
        // gesture. Adding each step to an already snapped position could end somewhere else.
        hmi::DragDesigner(*model, *editor, (x0 + x1) / 2, (y0 + y1) / 2, modified);
        hmi::DragDesigner(*model, *editor, x1, y1, modified);
        hmi::ReleaseDesigner(*model, *editor, x1, y1);
        model->CommitEdit();
        return modified;
    }
};

TEST_F(DesignerGestures, MoveSnapsTheFirstWidgetAndStopsTheGroupAtTheOrigin) {
    Add(1, 33, 47, 100, 50, 4);
    Add(2, 150, 60, 100, 50, 4);
    editor->designer_snap = true;
    EXPECT_TRUE(Gesture(40, 50, 77, 61));
    EXPECT_EQ(editor->selected_widget_ids, (std::vector<int>{1, 2})) << "a press on a member selects its group";
    // The pointer moves by 37, 11, which puts the widget at 70, 58 before snapping. The results 80
    // and 60 fit a grid of 20 with halves rounded up. The second widget keeps its offset of 117,
    // 13 and lands off the grid.
    EXPECT_FLOAT_EQ(model->widgets[0].x, 80);
    EXPECT_FLOAT_EQ(model->widgets[0].y, 60);
    EXPECT_FLOAT_EQ(model->widgets[1].x, 197) << "the others keep their offsets";
    EXPECT_FLOAT_EQ(model->widgets[1].y, 73);
    EXPECT_EQ(model->undo_stack.size(), 1u);

    editor->designer_snap = false;
    // The pointer travels 600 to the left, but the group stops when its leftmost widget reaches 0,
    // so the offset of 117 is not squeezed.
    Gesture(100, 70, -500, -500);
    EXPECT_FLOAT_EQ(model->widgets[0].x, 0);
    EXPECT_FLOAT_EQ(model->widgets[1].x, 117);
    EXPECT_FLOAT_EQ(model->widgets[0].y, 0);
    EXPECT_EQ(model->undo_stack.size(), 2u) << "each gesture is one undo step";
    ASSERT_TRUE(model->Undo());
    EXPECT_FLOAT_EQ(model->widgets[0].x, 80);
}

TEST_F(DesignerGestures, ResizeKeepsTheMinimumSizeAndTheOriginAndSnapsTheMovedEdge) {
    struct Case {
        int handle;
        float dx, dy;
        bool snap;
        float x, y, w, h;
    };
    // The widget spans 100..200 × 100..150; handles are pressed at their points.
    const Case cases[] = {
        {4, -500, -500, false, 100, 100, 16, 16}, {0, 500, 500, false, 184, 134, 16, 16},
        {0, -500, -500, false, 0, 0, 200, 150},   {3, 33, 40, false, 100, 100, 133, 50},
        {5, 40, 27, true, 100, 100, 100, 80},     {2, 7, -9, true, 100, 100, 100, 50},
    };
    for (const Case& c : cases) {
        SetUp();
        Add(1, 100, 100);
        editor->selected_widget_ids = {1};
        editor->primary_widget_id = 1;
        editor->designer_snap = c.snap;
        // Handle positions as fractions of the widget's size, starting at the top left corner and
        // going clockwise.
        const float fx[] = {0, 0.5f, 1, 1, 1, 0.5f, 0, 0};
        const float fy[] = {0, 0, 0, 0.5f, 1, 1, 1, 0.5f};
        const float px = 100 + fx[c.handle] * 100;
        const float py = 100 + fy[c.handle] * 50;
        // Asking 3 units off the exact point shows that a handle has some tolerance around it.
        ASSERT_EQ(hmi::DesignerHandleAt(*model, *editor, px + 3, py - 3), c.handle);
        Gesture(px, py, px + c.dx, py + c.dy);
        const HmiWidget& w = model->widgets[0];
        EXPECT_FLOAT_EQ(w.x, c.x) << "handle " << c.handle;
        EXPECT_FLOAT_EQ(w.y, c.y) << "handle " << c.handle;
        EXPECT_FLOAT_EQ(w.width, c.w) << "handle " << c.handle;
        EXPECT_FLOAT_EQ(w.height, c.h) << "handle " << c.handle;
    }
}

TEST_F(DesignerGestures, HandlesOnlyForOneUnlockedSelection) {
    Add(1, 100, 100);
    Add(2, 300, 100);
    hmi::PressDesigner(*model, *editor, 150, 120, false);
    hmi::ReleaseDesigner(*model, *editor, 150, 120);
    // One plain press is enough to select the widget, and its top left handle then answers at its
    // corner.
    EXPECT_EQ(hmi::DesignerHandleAt(*model, *editor, 100, 100), 0);
    hmi::PressDesigner(*model, *editor, 350, 120, true);
    hmi::ReleaseDesigner(*model, *editor, 350, 120);
    EXPECT_EQ(editor->selected_widget_ids, (std::vector<int>{1, 2}));
    // The same point stops being a handle as soon as two widgets are selected.
    EXPECT_EQ(hmi::DesignerHandleAt(*model, *editor, 100, 100), -1);
    editor->selected_widget_ids = {1};
    editor->primary_widget_id = 1;
    model->widgets[0].locked = true;
    EXPECT_EQ(hmi::DesignerHandleAt(*model, *editor, 100, 100), -1);
    bool modified = false;
    // A lock holds against nudging as well, and the modified flag must not be set when nothing
    // moved.
    hmi::NudgeSelection(*model, *editor, 10, 10, modified);
    EXPECT_FALSE(modified);
    EXPECT_FLOAT_EQ(model->widgets[0].x, 100);
}

TEST_F(DesignerGestures, EscapeRestoresTheStartOfTheGestureOnly) {
    Add(1, 100, 100);
    bool modified = false;
    hmi::PressDesigner(*model, *editor, 120, 120, false);
    hmi::DragDesigner(*model, *editor, 300, 260, modified);
    // The drag has already written to the model: 100 + (300 - 120) = 280. Cancelling therefore has
    // to put positions back, not just drop the drag state.
    EXPECT_FLOAT_EQ(model->widgets[0].x, 280);
    hmi::CancelDesignerGesture(*model, *editor, *host);
    EXPECT_FLOAT_EQ(model->widgets[0].x, 100);
    EXPECT_FLOAT_EQ(model->widgets[0].y, 100);
    EXPECT_EQ(editor->designer_drag_mode, hmi::EditorState::kDesignerDragIdle);
    EXPECT_TRUE(editor->selected_widget_ids.empty());

    Gesture(120, 120, 140, 130);
    // With the gesture finished there is no start to return to, so the cancel must not bring back
    // the older position 100.
    hmi::CancelDesignerGesture(*model, *editor, *host);
    EXPECT_FLOAT_EQ(model->widgets[0].x, 120) << "after the release Escape leaves positions alone";
}

TEST_F(DesignerGestures, RubberBandAddsEveryWidgetItMeets) {
    Add(1, 100, 100);
    Add(2, 300, 300);
    Add(3, 600, 600).locked = true;
    Add(4, 700, 700);
    // The band ends exactly on the corner of widget 3, which is included although it is locked.
    // Selecting alone is not a change, so the gesture reports no modification.
    EXPECT_FALSE(Gesture(50, 50, 600, 600)) << "edges touching count";
    EXPECT_EQ(editor->selected_widget_ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(editor->primary_widget_id, 3);
}

TEST_F(DesignerGestures, DropsAreCentredNamedByTypeAndInheritStyle) {
    std::string message;
    ASSERT_TRUE(hmi::DropPaletteWidget(*model, *editor, kHmiWidgetNumericDisplay, 200, 100, message));
    HmiWidget& first = model->widgets.back();
    // The drop point becomes the centre: 200 - 90 and 100 - 28 mean a default size of 180 by 56.
    // The second drop would start at -60, -18 and is held at 0, 0.
    EXPECT_FLOAT_EQ(first.x, 110);
    EXPECT_FLOAT_EQ(first.y, 72);
    // Changed before the next drop, because a new widget takes its style from one of the same type
    // already placed.
    first.decimal_digits = 2;
    first.show_unit = true;
    first.unit = "℃";
    ASSERT_TRUE(hmi::DropPaletteWidget(*model, *editor, kHmiWidgetNumericDisplay, 30, 10, message));
    EXPECT_FLOAT_EQ(model->widgets.back().x, 0);
    EXPECT_FLOAT_EQ(model->widgets.back().y, 0);
    EXPECT_EQ(model->widgets.back().decimal_digits, 2);
    EXPECT_EQ(model->widgets.back().unit, "℃");

    ASSERT_TRUE(hmi::DropPaletteWidget(*model, *editor, kHmiWidgetSystemTime, 400, 400, message));
    const HmiWidget& clock = model->widgets.back();
    // The name carries the id, while the visible text is the type name alone.
    EXPECT_EQ(clock.name, "系统时间" + std::to_string(clock.id));
    EXPECT_EQ(clock.text, "系统时间");
    ASSERT_TRUE(hmi::DropPaletteWidget(*model, *editor, kHmiWidgetVisionStartStop, 400, 400, message));
    EXPECT_EQ(model->widgets.back().name, "视觉启停" + std::to_string(model->widgets.back().id));
    EXPECT_EQ(model->widgets.back().text, "视觉启停");
    EXPECT_EQ(editor->selected_widget_ids, std::vector<int>{model->widgets.back().id});

    // Fills the page list up to the cap with default widgets, so one more drop has to be refused
    // without adding anything.
    model->widgets.resize(10000);
    EXPECT_FALSE(hmi::DropPaletteWidget(*model, *editor, kHmiWidgetText, 10, 10, message));
    EXPECT_NE(message.find("控件数量超过上限 10000"), std::string::npos) << message;
    EXPECT_EQ(model->widgets.size(), 10000u);
}

}  // namespace
