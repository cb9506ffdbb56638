/*
 * Exercises adding, copying and deleting pages on a project cut down to three pages with ids 1 to
 * 3 and no widgets. The commands work on the fixture's model and editor state and report refusals
 * through the shared message string. The tests look at the ids handed out, at the size limits, and
 * at what a deletion does to the current page, the underlays and the selection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "editor/designer_project.h"
#include "editor/page_commands.h"
#include "editor/placed_widget.h"
#include "model/project_io/project_file_limits.h"

namespace {

class PageCommands : public ::testing::Test, protected DesignerProject {
protected:
    void SetUp() override {
        Reset();
        model->pages.clear();
        model->widgets.clear();
        for (int id : {1, 2, 3}) {
            HmiPage page;
            page.id = id;
            page.name = "P" + std::to_string(id);
            model->pages.push_back(page);
        }
        // Kept one above the highest page id; the first test breaks this on purpose.
        model->next_page_id = 4;
        model->current_page_id = 1;
    }

    void AddWidget(int id, int page, float x, int group) { PlaceWidget(*model, id, page, x, 100.0f, group); }

    std::string message;
};

TEST_F(PageCommands, NewAndCopiedPagesTakeIdsAboveEveryPageInUse) {
    // The ids are now 1, 2 and 40 while the counter says 3. The new page must get 40 + 1 = 41, not
    // the stale 3.
    model->pages[2].id = 40;
    model->next_page_id = 3;
    ASSERT_TRUE(hmi::AddNewPage(*model, *editor, message));
    EXPECT_EQ(model->pages.back().id, 41);
    EXPECT_EQ(model->pages.back().name, "页面41");
    EXPECT_EQ(model->current_page_id, 41);

    AddWidget(1, 2, 10, 3);
    AddWidget(2, 1, 20, 0);
    AddWidget(3, 2, 30, 3);
    // A directly addressed widget that still carries a tag id: its copy is expected with tag id 0.
    model->widgets[0].direct_address = true;
    model->widgets[0].tag_id = 12;
    ASSERT_TRUE(hmi::CopyPage(*model, *editor, 2, message));
    const HmiPage& copy = model->pages.back();
    EXPECT_EQ(copy.id, 42);
    EXPECT_EQ(copy.name, "P2 副本");
    EXPECT_EQ(model->current_page_id, 42);
    // Page 2 holds widgets 1 and 3, so three widgets become five. The copies take ids 4 and 5, as
    // PlaceWidget left the counter at 4.
    ASSERT_EQ(model->widgets.size(), 5u);
    EXPECT_EQ(model->widgets[3].id, 4);
    EXPECT_EQ(model->widgets[3].page_id, 42);
    EXPECT_FLOAT_EQ(model->widgets[3].x, 10);
    EXPECT_EQ(model->widgets[3].group_id, 3);
    EXPECT_EQ(model->widgets[3].tag_id, 0);
    EXPECT_EQ(model->widgets[4].id, 5);
    EXPECT_FLOAT_EQ(model->widgets[4].x, 30);
}

TEST_F(PageCommands, PagesAndWidgetsPastTheirCapsAreRefusedUnchanged) {
    model->pages.resize(kMaxProjectPages);
    for (std::size_t i = 0; i < model->pages.size(); ++i) model->pages[i].id = static_cast<int>(i + 1);
    // A full copy, so that the comparison below notices a change to any page and not just to their
    // number.
    const auto pages = model->pages;
    EXPECT_FALSE(hmi::AddNewPage(*model, *editor, message));
    EXPECT_NE(message.find("页面数量超过上限 1000"), std::string::npos) << message;
    EXPECT_FALSE(hmi::CopyPage(*model, *editor, 1, message));
    EXPECT_EQ(model->pages, pages);

    // Called by hand to get back to three pages, so that the page limit cannot be what refuses the
    // next copy.
    SetUp();
    // 6000 widgets are within the limit, but copying their page would make 12000, past 10000.
    for (int id = 1; id <= 6000; ++id) AddWidget(id, 1, 0, 0);
    message.clear();
    EXPECT_FALSE(hmi::CopyPage(*model, *editor, 1, message));
    EXPECT_NE(message.find("控件数量超过上限 10000"), std::string::npos) << message;
    EXPECT_EQ(model->pages.size(), 3u);
    EXPECT_EQ(model->widgets.size(), 6000u);
}

TEST_F(PageCommands, DeleteSwitchesToTheFirstOtherPageAndClearsUnderlays) {
    AddWidget(1, 2, 0, 0);
    AddWidget(2, 3, 0, 0);
    // References to page 2 sit in different layers of different pages, next to one to page 1 that
    // has to survive.
    model->pages[0].underlay_middle = 2;
    model->pages[2].underlay_top = 2;
    model->pages[2].underlay_bottom = 1;
    model->current_page_id = 3;
    editor->selected_widget_ids = {2};
    ASSERT_TRUE(hmi::DeletePage(*model, *editor, 2));
    EXPECT_EQ(model->current_page_id, 1) << "the first remaining page, whichever was current";
    ASSERT_EQ(model->pages.size(), 2u);
    EXPECT_EQ(model->pages[0].underlay_middle, 0);
    EXPECT_EQ(model->pages[1].underlay_top, 0);
    EXPECT_EQ(model->pages[1].underlay_bottom, 1);
    ASSERT_EQ(model->widgets.size(), 1u);
    EXPECT_EQ(model->widgets[0].id, 2);
    EXPECT_TRUE(editor->selected_widget_ids.empty());

    // Page 3 is the only one left after this, which makes the next deletion the refused one.
    ASSERT_TRUE(hmi::DeletePage(*model, *editor, 1));
    EXPECT_FALSE(hmi::DeletePage(*model, *editor, 3)) << "the last page stays";
}

}  // namespace
