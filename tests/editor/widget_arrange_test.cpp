/*
 * Aligns, distributes, locates and restyles selected widgets, and checks the resulting positions,
 * sizes, looks and selection. Place fills the current page from plain boxes and BoxOf reads one
 * back, so expectations can be written as numbers. List order, selection order and position order
 * are deliberately different in the data, because the operations depend on different ones. Locked
 * widgets are mixed into the selections to show that they neither move nor count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/appearance_unify.h"
#include "editor/batch_tool_settings.h"
#include "editor/designer_gestures.h"
#include "editor/designer_project.h"
#include "editor/placed_widget.h"
#include "editor/widget_arrange.h"
#include "editor/widget_locate.h"

namespace {

// `locked` comes last with a default, so an expected box can leave it out; the comparisons look at
// position and size alone.
struct Box {
    int id;
    float x, y, width, height;
    bool locked = false;
};

class WidgetArrange : public ::testing::Test, protected DesignerProject {
protected:
    void SetUp() override {
        Reset();
        // Removes what the fresh project brings along, so that the ids and boxes in a test are the
        // only ones on the page.
        model->widgets.clear();
        model->current_page_id = model->pages.front().id;
    }

    // Widgets enter the model in the order given here, and that list order decides whose size is
    // copied in modes 4 and 5.
    void Place(const std::vector<Box>& boxes) {
        for (const Box& box : boxes) {
            HmiWidget& widget = PlaceWidget(*model, box.id, model->current_page_id, box.x, box.y);
            widget.width = box.width;
            widget.height = box.height;
            widget.locked = box.locked;
        }
    }

    // The id must belong to a placed widget, since the pointer is used without a check.
    Box BoxOf(int id) {
        const HmiWidget* w = hmi::FindWidget(*model, id);
        return {id, w->x, w->y, w->width, w->height, w->locked};
    }
};

struct AlignCase {
    int mode;
    std::vector<Box> expected;
};

class AlignModes : public WidgetArrange, public ::testing::WithParamInterface<AlignCase> {};

// Widget 2 comes first in the list but is selected last; widget 3 is locked.
TEST_P(AlignModes, MoveOrSizeTheUnlockedSelectedWidgets) {
    Place({{2, 10, 40, 50, 30}, {1, 100, 20, 20, 60}, {3, 300, 300, 10, 10, true}});
    editor->selected_widget_ids = {1, 3, 2};
    bool modified = false;
    hmi::AlignSelectedWidgets(*model, *editor, GetParam().mode, modified);
    EXPECT_TRUE(modified);
    // Some cases leave out the locked widget 3; boxes that are not listed are not compared.
    for (const Box& want : GetParam().expected) {
        const Box got = BoxOf(want.id);
        EXPECT_FLOAT_EQ(got.x, want.x) << "widget " << want.id;
        EXPECT_FLOAT_EQ(got.y, want.y) << "widget " << want.id;
        EXPECT_FLOAT_EQ(got.width, want.width) << "widget " << want.id;
        EXPECT_FLOAT_EQ(got.height, want.height) << "widget " << want.id;
    }
}

// Modes 0 to 3 line up left, top, right and bottom edges, and 4 and 5 copy width and height. In
// mode 2 the right edges are 60 and 120, so widget 2 moves to 120 - 50 = 70; locked widget 3 ends
// at 310 but has no say. In mode 3 the bottoms are 70 and 80, so widget 2 moves down to 80 - 30 =
// 50.
INSTANTIATE_TEST_SUITE_P(
    Modes, AlignModes,
    ::testing::Values(AlignCase{0, {{2, 10, 40, 50, 30}, {1, 10, 20, 20, 60}, {3, 300, 300, 10, 10}}},
                      AlignCase{1, {{2, 10, 20, 50, 30}, {1, 100, 20, 20, 60}}},
                      // Right edges meet at 120, the rightmost edge of the two.
                      AlignCase{2, {{2, 70, 40, 50, 30}, {1, 100, 20, 20, 60}}},
                      AlignCase{3, {{2, 10, 50, 50, 30}, {1, 100, 20, 20, 60}}},
                      // Sizes come from the first in list order, not in selection order.
                      AlignCase{4, {{2, 10, 40, 50, 30}, {1, 100, 20, 50, 60}, {3, 300, 300, 10, 10}}},
                      AlignCase{5, {{2, 10, 40, 50, 30}, {1, 100, 20, 20, 30}}}));

TEST_F(WidgetArrange, NothingHappensWithFewerThanTwoUnlockedWidgets) {
    Place({{1, 10, 10, 50, 30}, {2, 100, 100, 20, 20, true}, {3, 200, 200, 20, 20}});
    // Two are selected but only widget 1 is free to move. Widget 3 is unlocked yet not selected,
    // so it does not make up the number.
    editor->selected_widget_ids = {1, 2};
    bool modified = false;
    hmi::AlignSelectedWidgets(*model, *editor, 0, modified);
    hmi::DistributeSelectedWidgets(*model, *editor, true, modified);
    EXPECT_FALSE(modified);
    EXPECT_FLOAT_EQ(BoxOf(2).x, 100);
}

TEST_F(WidgetArrange, DistributeSpacesEvenlyBetweenTheOutermostInPositionOrder) {
    // From left to right the free widgets are 1, 3, 2. Locked widget 4 lies far to the right, so a
    // span that wrongly included it would change the gaps.
    Place({{1, 0, 0, 20, 10}, {2, 200, 50, 40, 10}, {3, 30, 90, 20, 30}, {4, 500, 0, 10, 10, true}});
    editor->selected_widget_ids = {1, 2, 3, 4};
    bool modified = false;
    hmi::DistributeSelectedWidgets(*model, *editor, true, modified);
    EXPECT_TRUE(modified);
    // Span 0..240 holds 80 of widths: two gaps of 80.
    EXPECT_FLOAT_EQ(BoxOf(1).x, 0);
    // Widget 1 ends at 20 and a gap of 80 puts widget 3 at 100; that one ends at 120, and the next
    // gap leads to 200, where widget 2 already is.
    EXPECT_FLOAT_EQ(BoxOf(3).x, 100);
    EXPECT_FLOAT_EQ(BoxOf(2).x, 200);
    EXPECT_FLOAT_EQ(BoxOf(4).x, 500) << "a locked widget keeps its place";
    hmi::DistributeSelectedWidgets(*model, *editor, false, modified);
    // Span 0..120 holds 50 of heights: gaps of 35, order 1, 2, 3 by y.
    EXPECT_FLOAT_EQ(BoxOf(1).y, 0);
    // 10 + 35 = 45 for widget 2, which ends at 55; another 35 gives the 90 that widget 3 has from
    // the start.
    EXPECT_FLOAT_EQ(BoxOf(2).y, 45);
    EXPECT_FLOAT_EQ(BoxOf(3).y, 90);
}

TEST_F(WidgetArrange, LocateSelectsTheWidgetAloneOnItsPageWithThePropertyPage) {
    HmiPage other;
    other.id = 7;
    model->pages.push_back(other);
    PlaceWidget(*model, 1, model->current_page_id, 0, 0);
    PlaceWidget(*model, 2, 7, 0, 0);
    editor->selected_widget_ids = {1};
    // The target is on page 7, so locating it has to switch the page and drop the old selection.
    // The last argument is the property page to open, remembered per widget id.
    EXPECT_TRUE(hmi::LocateWidget(*model, *editor, 2, 1));
    EXPECT_EQ(model->current_page_id, 7);
    EXPECT_EQ(editor->selected_widget_ids, std::vector<int>{2});
    EXPECT_EQ(editor->primary_widget_id, 2);
    EXPECT_EQ(editor->property_pages[2], 1);
    EXPECT_TRUE(hmi::LocateWidget(*model, *editor, 1, 9));
    EXPECT_EQ(editor->property_pages[1], 3) << "the page is clamped to the panel's four";
    EXPECT_FALSE(hmi::LocateWidget(*model, *editor, 99, 1));
    EXPECT_EQ(editor->selected_widget_ids, std::vector<int>{1}) << "a missing widget changes nothing";
}

TEST_F(WidgetArrange, UnifyCopiesThePrimaryLookButLeavesMasterColoursAndLockedWidgets) {
    Place({{1, 0, 0, 80, 40}, {2, 100, 0, 20, 20}, {3, 200, 0, 20, 20}, {4, 300, 0, 20, 20, true}});
    HmiWidget& source = *hmi::FindWidget(*model, 1);
    source.font_size = 31;
    source.background = 0xff0000ffu;
    source.border_width = 3;
    // Registered in the model so that the link set on widget 3 leads to an existing master.
    HmiVisualMaster master;
    master.id = 5;
    model->visual_masters.push_back(master);
    hmi::FindWidget(*model, 3)->vector_master_id = 5;
    const std::uint32_t master_background = hmi::FindWidget(*model, 3)->background;
    // The source is last in the selection and is found through primary_widget_id, so selection
    // order plays no part.
    editor->selected_widget_ids = {2, 3, 4, 1};
    editor->primary_widget_id = 1;
    editor->batch_tools->unify_size = true;
    ASSERT_TRUE(hmi::UnifySelectedAppearance(*model, *editor));
    EXPECT_EQ(model->undo_stack.size(), 1u);
    // Widget 3 follows font and size although it is linked to a master; the link protects its
    // colours.
    for (int id : {2, 3}) {
        EXPECT_FLOAT_EQ(hmi::FindWidget(*model, id)->font_size, 31) << id;
        EXPECT_FLOAT_EQ(hmi::FindWidget(*model, id)->width, 80) << id;
    }
    EXPECT_EQ(hmi::FindWidget(*model, 2)->background, 0xff0000ffu);
    EXPECT_FLOAT_EQ(hmi::FindWidget(*model, 2)->border_width, 3);
    EXPECT_EQ(hmi::FindWidget(*model, 3)->background, master_background) << "a master-linked widget keeps its colours";
    EXPECT_FLOAT_EQ(hmi::FindWidget(*model, 4)->font_size, HmiWidget{}.font_size) << "a locked widget is skipped";
    // Without a primary widget there is no look to copy, so the call reports that nothing was
    // done.
    editor->primary_widget_id = 0;
    EXPECT_FALSE(hmi::UnifySelectedAppearance(*model, *editor));
}

}  // namespace
