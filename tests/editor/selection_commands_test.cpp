/*
 * Runs editor selection commands (cut, copy, paste, group, lock, select all, delete) on a small
 * in-memory project and checks what they leave behind. A test places widgets on pages 1 and 2,
 * writes the selection straight into the editor and sends commands through Run, which hands back
 * whether the project was modified. Results are read from the model's widgets and id counters and
 * from the editor's clipboard, selection and message. Page 1 is current unless a test switches it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/designer_project.h"
#include "editor/placed_widget.h"
#include "editor/selection_command.h"
#include "editor/selection_commands.h"

namespace {

class SelectionCommands : public ::testing::Test, protected DesignerProject {
protected:
    void SetUp() override {
        Reset();
        model->pages.clear();
        for (int id : {1, 2}) {
            HmiPage page;
            page.id = id;
            model->pages.push_back(page);
        }
        model->widgets.clear();
        model->current_page_id = 1;
    }

    // Use the returned reference before the next Add: growing the widget list may move the widget
    // it refers to.
    HmiWidget& Add(int id, int page, float x = 100, float y = 100, int group = 0, bool locked = false) {
        HmiWidget& widget = PlaceWidget(*model, id, page, x, y, group);
        widget.locked = locked;
        return widget;
    }

    // Copy and SelectAll return false here although they change the clipboard or the selection,
    // because the flag reports changes to the project, not to the editor.
    bool Run(HmiSelectionCommand command) {
        bool modified = false;
        hmi::RunSelectionCommand(*model, *editor, command, modified);
        return modified;
    }

    const HmiWidget* Find(int id) const {
        const auto it =
            std::find_if(model->widgets.begin(), model->widgets.end(), [&](const HmiWidget& w) { return w.id == id; });
        return it == model->widgets.end() ? nullptr : &*it;
    }
};

TEST_F(SelectionCommands, CutKeepsLockedWidgetsOnThePageButCopiesThem) {
    Add(1, 1);
    Add(2, 1, 0, 0, 0, true);
    Add(3, 2);
    // Widget 3 is selected but lies on page 2 while page 1 is current, so the clipboard gets
    // widgets 1 and 2, and of these only the unlocked 1 is removed.
    editor->selected_widget_ids = {1, 2, 3};
    EXPECT_TRUE(Run(HmiSelectionCommand::Cut));
    ASSERT_EQ(editor->clipboard.size(), 2u);
    EXPECT_EQ(editor->clipboard[1].id, 2);
    EXPECT_EQ(Find(1), nullptr);
    EXPECT_NE(Find(2), nullptr);
    EXPECT_NE(Find(3), nullptr) << "a widget of another page is never touched";
    EXPECT_TRUE(editor->selected_widget_ids.empty());
    EXPECT_EQ(editor->primary_widget_id, 0);
}

TEST_F(SelectionCommands, PasteOnAnotherPageOffsetsAndRegroupsAndStacksRepeatedPastes) {
    Add(1, 1, 40, 60, 7);
    Add(2, 1, 80, 60, 7);
    HmiWidget& direct = Add(3, 1, 10, 10);
    direct.direct_address = true;
    direct.tag_id = 55;
    direct.write_tag_id = 56;
    direct.vector_master_id = 9;
    direct.component_instance_id = 4;
    // Group 7 is taken by the originals, so the first paste turns it into 8 and the second into 9.
    model->next_group_id = 8;
    editor->selected_widget_ids = {1, 2, 3};
    EXPECT_FALSE(Run(HmiSelectionCommand::Copy));

    model->current_page_id = 2;
    EXPECT_TRUE(Run(HmiSelectionCommand::Paste));
    ASSERT_EQ(model->widgets.size(), 6u);
    // Indexes 0 to 2 are the originals, so the pasted widgets start at 3. The offset is 20 on both
    // axes: 40 becomes 60 and 60 becomes 80.
    const HmiWidget& first = model->widgets[3];
    EXPECT_EQ(first.id, 4);
    EXPECT_EQ(first.page_id, 2);
    EXPECT_FLOAT_EQ(first.x, 60);
    EXPECT_FLOAT_EQ(first.y, 80);
    EXPECT_EQ(first.group_id, 8);
    EXPECT_EQ(model->widgets[4].group_id, 8) << "pasted widgets keep their grouping among themselves";
    // A pasted direct-address widget must not share the original's tags 55 and 56, nor its links
    // to master 9 and instance 4, so all four come back as 0.
    const HmiWidget& pasted_direct = model->widgets[5];
    EXPECT_EQ(pasted_direct.tag_id, 0);
    EXPECT_EQ(pasted_direct.write_tag_id, 0);
    EXPECT_EQ(pasted_direct.vector_master_id, 0);
    EXPECT_EQ(pasted_direct.component_instance_id, 0);
    EXPECT_EQ(editor->selected_widget_ids, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(editor->primary_widget_id, 6);

    // Positions are computed from the clipboard, not from the previous paste: x is 40 + 20 = 60
    // again, not 80. Ids and the group still move on.
    Run(HmiSelectionCommand::Paste);
    ASSERT_EQ(model->widgets.size(), 9u);
    EXPECT_FLOAT_EQ(model->widgets[6].x, 60) << "a second paste lands on the first";
    EXPECT_EQ(model->widgets[6].group_id, 9);
    EXPECT_EQ(model->widgets[6].id, 7);
}

TEST_F(SelectionCommands, PastedWidgetIsNamedAsACopy) {
    Add(1, 1).name = "启动按钮";
    editor->selected_widget_ids = {1};
    Run(HmiSelectionCommand::Copy);
    EXPECT_TRUE(Run(HmiSelectionCommand::Paste));
    ASSERT_EQ(model->widgets.size(), 2u);
    EXPECT_EQ(model->widgets[1].name, "启动按钮 副本");
    EXPECT_EQ(model->widgets[0].name, "启动按钮");
}

TEST_F(SelectionCommands, PasteTakesIdsAboveEveryWidgetEvenWhenTheCounterLags) {
    Add(1, 1);
    Add(50, 2);
    // The counter says 3, but widget 50 exists on the other page. The paste takes 51, one above
    // the highest id in the project, and moves the counter to 52.
    model->next_widget_id = 3;
    editor->selected_widget_ids = {1};
    Run(HmiSelectionCommand::Copy);
    Run(HmiSelectionCommand::Paste);
    EXPECT_EQ(model->widgets.back().id, 51);
    EXPECT_EQ(model->next_widget_id, 52);
}

TEST_F(SelectionCommands, PastePassingACapIsRefusedWholeAndNamesTheCap) {
    struct Case {
        std::size_t existing;
        std::size_t copied;
        int next_id;
        bool accepted;
        const char* message;
    };
    // The cap counts existing and copied widgets together: 9990 + 11 = 10001 is refused, 9989 + 11
    // = 10000 just fits. In the last case two ids starting at kMaxId would run past it.
    const Case cases[] = {
        {0, 10000, 1, true, ""},
        {9990, 11, 1, false, "控件数量超过上限 10000"},
        {9989, 11, 1, true, ""},
        {0, 2, HmiProjectModel::kMaxId, false, "控件编号超过上限"},
    };
    for (const Case& c : cases) {
        SetUp();
        model->widgets.resize(c.existing);
        for (std::size_t i = 0; i < c.existing; ++i) {
            model->widgets[i].id = static_cast<int>(i + 1);
            // The existing widgets sit on page 2 while the paste goes to page 1, so the cap is
            // shown to hold for the project, not for one page.
            model->widgets[i].page_id = 2;
        }
        model->next_widget_id = std::max<int>(c.next_id, static_cast<int>(c.existing) + 1);
        editor->clipboard.assign(c.copied, HmiWidget{});
        // A marker selection: it must survive a refused paste and be replaced by an accepted one.
        editor->selected_widget_ids = {77};
        editor->designer_message.clear();
        const int counter = model->next_widget_id;

        // The edit bracket turns whatever the paste changes into one undo step; a refused paste
        // changes nothing, so the undo stack stays empty.
        model->BeginEdit();
        const bool modified = Run(HmiSelectionCommand::Paste);
        model->CommitEdit();
        EXPECT_EQ(modified, c.accepted) << c.existing << "+" << c.copied;
        EXPECT_EQ(model->widgets.size(), c.accepted ? c.existing + c.copied : c.existing);
        if (c.accepted) {
            EXPECT_EQ(editor->selected_widget_ids.size(), c.copied);
            ASSERT_TRUE(model->Undo()) << "the whole paste is one undo step";
            EXPECT_EQ(model->widgets.size(), c.existing);
        } else {
            EXPECT_EQ(model->next_widget_id, counter);
            EXPECT_EQ(editor->selected_widget_ids, std::vector<int>{77});
            EXPECT_NE(editor->designer_message.find(c.message), std::string::npos) << editor->designer_message;
            EXPECT_TRUE(model->undo_stack.empty());
        }
    }
}

// A widget group id of 2147483647 fails the project checks: grouping and pasting refuse at the top
// instead of handing it out or overflowing the counter; a paste whose hidden direct-address tags
// would pass the tag ids refuses too.
TEST_F(SelectionCommands, GroupAndPasteRefuseAtTheIdCeiling) {
    constexpr int kTop = HmiProjectModel::kMaxId;
    Add(1, 1, 0, 0, kTop - 1);
    Add(2, 1);
    Add(3, 1);
    // The counter lags behind widget 1's group kTop - 1, so grouping takes the next id above the
    // highest group in use, which is kTop, rather than 3.
    model->next_group_id = 3;
    editor->selected_widget_ids = {2, 3};
    EXPECT_TRUE(Run(HmiSelectionCommand::Group));
    EXPECT_EQ(Find(2)->group_id, kTop);
    EXPECT_TRUE(Run(HmiSelectionCommand::Ungroup));

    model->next_group_id = kTop + 1;  // as a file with a group at the top leaves it
    EXPECT_FALSE(Run(HmiSelectionCommand::Group));
    EXPECT_EQ(Find(2)->group_id, 0);
    EXPECT_EQ(model->next_group_id, kTop + 1);
    EXPECT_EQ(editor->designer_message, "组合未执行：控件组编号超过上限");

    editor->designer_message.clear();
    // Widget 1 still belongs to group kTop - 1, so its copy would need a fresh group id, and none
    // is left.
    editor->selected_widget_ids = {1};
    Run(HmiSelectionCommand::Copy);
    const std::size_t before = model->widgets.size();
    EXPECT_FALSE(Run(HmiSelectionCommand::Paste));
    EXPECT_EQ(model->widgets.size(), before);
    EXPECT_EQ(editor->designer_message, "粘贴未执行：控件组编号超过上限");

    // Without a group the copy needs no group id, which leaves the tag ids as the sole obstacle:
    // the tag at kTop has no id above it.
    editor->clipboard[0].group_id = 0;
    editor->clipboard[0].direct_address = true;
    HmiTag top;
    top.id = kTop;
    model->tags.push_back(top);
    EXPECT_FALSE(Run(HmiSelectionCommand::Paste));
    EXPECT_EQ(editor->designer_message, "粘贴未执行：标签编号超过上限");
    editor->clipboard[0].direct_address = false;
    EXPECT_TRUE(Run(HmiSelectionCommand::Paste));
}

TEST_F(SelectionCommands, GroupLockSelectAllAndDelete) {
    Add(1, 1);
    Add(2, 1, 0, 0, 0, true);
    Add(3, 1);
    Add(4, 2);
    editor->selected_widget_ids = {1};
    EXPECT_FALSE(Run(HmiSelectionCommand::Group)) << "one widget is no group";
    EXPECT_EQ(Find(1)->group_id, 0);

    model->next_group_id = 5;
    editor->selected_widget_ids = {1, 2, 3};
    EXPECT_TRUE(Run(HmiSelectionCommand::Group));
    EXPECT_EQ(Find(1)->group_id, 5);
    EXPECT_EQ(Find(2)->group_id, 0) << "locked widgets keep their group";
    EXPECT_EQ(Find(3)->group_id, 5);
    EXPECT_TRUE(Run(HmiSelectionCommand::Ungroup));
    EXPECT_EQ(Find(3)->group_id, 0);

    editor->selected_widget_ids = {3};
    Run(HmiSelectionCommand::Lock);
    EXPECT_TRUE(Find(3)->locked);
    Run(HmiSelectionCommand::Unlock);
    EXPECT_FALSE(Find(3)->locked);

    // SelectAll takes the current page, locked widget 2 included, and makes the last one primary;
    // widget 4 on page 2 stays out.
    EXPECT_FALSE(Run(HmiSelectionCommand::SelectAll));
    EXPECT_EQ(editor->selected_widget_ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(editor->primary_widget_id, 3);
    // Delete skips the locked widget 2 yet still empties the selection.
    EXPECT_TRUE(Run(HmiSelectionCommand::Delete));
    ASSERT_EQ(model->widgets.size(), 2u);
    EXPECT_EQ(model->widgets[0].id, 2);
    EXPECT_EQ(model->widgets[1].id, 4);
    EXPECT_TRUE(editor->selected_widget_ids.empty());
}

}  // namespace
