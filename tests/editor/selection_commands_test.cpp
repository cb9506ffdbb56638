#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "editor/placed_widget.h"
#include "model/storage/backup_policy.h"
#include "model/records/enumerations.h"
#include "support/temp_folder.h"
#include "editor/editor_state.h"
#include "editor/selection_command.h"

namespace {

class SelectionCommands : public ::testing::Test {
protected:
    void SetUp() override {
        hmi = MakeHmi();
        hmi->pages.clear();
        for (int id : {1, 2}) {
            HmiPage page;
            page.id = id;
            hmi->pages.push_back(page);
        }
        hmi->widgets.clear();
        hmi->current_page_id = 1;
    }

    HmiWidget& Add(int id, int page, float x = 100, float y = 100, int group = 0, bool locked = false) {
        HmiWidget& widget = PlaceWidget(*hmi, id, page, x, y, group);
        widget.locked = locked;
        return widget;
    }

    bool Run(HmiSelectionCommand command) {
        bool modified = false;
        hmi->RunSelectionCommand(command, modified);
        return modified;
    }

    const HmiWidget* Find(int id) const {
        const auto it = std::find_if(hmi->widgets.begin(), hmi->widgets.end(), [&](const HmiWidget& w) { return w.id == id; });
        return it == hmi->widgets.end() ? nullptr : &*it;
    }

    std::unique_ptr<RuntimeHmi> hmi;
};

TEST_F(SelectionCommands, CutKeepsLockedWidgetsOnThePageButCopiesThem) {
    Add(1, 1);
    Add(2, 1, 0, 0, 0, true);
    Add(3, 2);
    hmi->editor_state->selected_widget_ids = {1, 2, 3};
    EXPECT_TRUE(Run(HmiSelectionCommand::Cut));
    ASSERT_EQ(hmi->editor_state->clipboard.size(), 2u);
    EXPECT_EQ(hmi->editor_state->clipboard[1].id, 2);
    EXPECT_EQ(Find(1), nullptr);
    EXPECT_NE(Find(2), nullptr);
    EXPECT_NE(Find(3), nullptr) << "a widget of another page is never touched";
    EXPECT_TRUE(hmi->editor_state->selected_widget_ids.empty());
    EXPECT_EQ(hmi->editor_state->primary_widget_id, 0);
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
    hmi->next_group_id = 8;
    hmi->editor_state->selected_widget_ids = {1, 2, 3};
    EXPECT_FALSE(Run(HmiSelectionCommand::Copy));

    hmi->current_page_id = 2;
    EXPECT_TRUE(Run(HmiSelectionCommand::Paste));
    ASSERT_EQ(hmi->widgets.size(), 6u);
    const HmiWidget& first = hmi->widgets[3];
    EXPECT_EQ(first.id, 4);
    EXPECT_EQ(first.page_id, 2);
    EXPECT_FLOAT_EQ(first.x, 60);
    EXPECT_FLOAT_EQ(first.y, 80);
    EXPECT_EQ(first.group_id, 8);
    EXPECT_EQ(hmi->widgets[4].group_id, 8) << "pasted widgets keep their grouping among themselves";
    const HmiWidget& pasted_direct = hmi->widgets[5];
    EXPECT_EQ(pasted_direct.tag_id, 0);
    EXPECT_EQ(pasted_direct.write_tag_id, 0);
    EXPECT_EQ(pasted_direct.vector_master_id, 0);
    EXPECT_EQ(pasted_direct.component_instance_id, 0);
    EXPECT_EQ(hmi->editor_state->selected_widget_ids, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(hmi->editor_state->primary_widget_id, 6);

    Run(HmiSelectionCommand::Paste);
    ASSERT_EQ(hmi->widgets.size(), 9u);
    EXPECT_FLOAT_EQ(hmi->widgets[6].x, 60) << "a second paste lands on the first";
    EXPECT_EQ(hmi->widgets[6].group_id, 9);
    EXPECT_EQ(hmi->widgets[6].id, 7);
}

TEST_F(SelectionCommands, PastedWidgetIsNamedAsACopy) {
    Add(1, 1).name = "启动按钮";
    hmi->editor_state->selected_widget_ids = {1};
    Run(HmiSelectionCommand::Copy);
    EXPECT_TRUE(Run(HmiSelectionCommand::Paste));
    ASSERT_EQ(hmi->widgets.size(), 2u);
    EXPECT_EQ(hmi->widgets[1].name, "启动按钮 副本");
    EXPECT_EQ(hmi->widgets[0].name, "启动按钮");
}

// A button copied in one project names that project's tag, page, alarm and macro ids; whatever
// project replaces it, nothing is left to paste.
TEST_F(SelectionCommands, ReplacingTheProjectEmptiesTheClipboard) {
    TempFolder folder("clipboard");
    const std::filesystem::path other = folder.path() / "other.hmi";
    {
        RuntimeHmi saved(hmi::CreateDeviceSession);
        saved.NewProject();
        std::string error;
        ASSERT_TRUE(saved.SaveProject(other, error, HmiBackupPolicy{false, 0})) << error;
    }
    using Replace = std::function<bool(RuntimeHmi&)>;
    const std::vector<std::pair<const char*, Replace>> replacements = {
        {"open", [&](RuntimeHmi& h) {
             std::string error;
             return h.OpenProject(other, error);
         }},
        {"new", [](RuntimeHmi& h) {
             h.NewProject();
             return true;
         }},
        {"new on canvas", [](RuntimeHmi& h) {
             std::string message;
             return h.CreateProjectOnCanvas(0, 1024.0f, 768.0f, true, message);
         }},
    };
    for (const auto& [what, replace] : replacements) {
        SCOPED_TRACE(what);
        SetUp();
        HmiWidget& button = Add(1, 1);
        button.type = kHmiWidgetButton;
        button.tag_id = 7;
        button.click_tag_id = 7;
        button.click_macro_id = 3;
        hmi->editor_state->selected_widget_ids = {1};
        Run(HmiSelectionCommand::Copy);
        ASSERT_EQ(hmi->editor_state->clipboard.size(), 1u);
        ASSERT_TRUE(replace(*hmi));
        EXPECT_TRUE(hmi->editor_state->clipboard.empty());
        const std::size_t widgets = hmi->widgets.size();
        EXPECT_FALSE(Run(HmiSelectionCommand::Paste));
        EXPECT_EQ(hmi->widgets.size(), widgets);
    }
}

TEST_F(SelectionCommands, PasteTakesIdsAboveEveryWidgetEvenWhenTheCounterLags) {
    Add(1, 1);
    Add(50, 2);
    hmi->next_widget_id = 3;
    hmi->editor_state->selected_widget_ids = {1};
    Run(HmiSelectionCommand::Copy);
    Run(HmiSelectionCommand::Paste);
    EXPECT_EQ(hmi->widgets.back().id, 51);
    EXPECT_EQ(hmi->next_widget_id, 52);
}

TEST_F(SelectionCommands, PastePassingACapIsRefusedWholeAndNamesTheCap) {
    struct Case {
        std::size_t existing;
        std::size_t copied;
        int next_id;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {0, 10000, 1, true, ""},
        {9990, 11, 1, false, "控件数量超过上限 10000"},
        {9989, 11, 1, true, ""},
        {0, 2, HmiProjectModel::kMaxId, false, "控件编号超过上限"},
    };
    for (const Case& c : cases) {
        SetUp();
        hmi->widgets.resize(c.existing);
        for (std::size_t i = 0; i < c.existing; ++i) {
            hmi->widgets[i].id = static_cast<int>(i + 1);
            hmi->widgets[i].page_id = 2;
        }
        hmi->next_widget_id = std::max<int>(c.next_id, static_cast<int>(c.existing) + 1);
        hmi->editor_state->clipboard.assign(c.copied, HmiWidget{});
        hmi->editor_state->selected_widget_ids = {77};
        hmi->editor_state->designer_message.clear();
        const int counter = hmi->next_widget_id;

        hmi->BeginEdit();
        const bool modified = Run(HmiSelectionCommand::Paste);
        hmi->CommitEdit();
        EXPECT_EQ(modified, c.accepted) << c.existing << "+" << c.copied;
        EXPECT_EQ(hmi->widgets.size(), c.accepted ? c.existing + c.copied : c.existing);
        if (c.accepted) {
            EXPECT_EQ(hmi->editor_state->selected_widget_ids.size(), c.copied);
            ASSERT_TRUE(hmi->Undo()) << "the whole paste is one undo step";
            EXPECT_EQ(hmi->widgets.size(), c.existing);
        } else {
            EXPECT_EQ(hmi->next_widget_id, counter);
            EXPECT_EQ(hmi->editor_state->selected_widget_ids, std::vector<int>{77});
            EXPECT_NE(hmi->editor_state->designer_message.find(c.message), std::string::npos) << hmi->editor_state->designer_message;
            EXPECT_TRUE(hmi->undo_stack.empty());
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
    hmi->next_group_id = 3;
    hmi->editor_state->selected_widget_ids = {2, 3};
    EXPECT_TRUE(Run(HmiSelectionCommand::Group));
    EXPECT_EQ(Find(2)->group_id, kTop);
    EXPECT_TRUE(Run(HmiSelectionCommand::Ungroup));

    hmi->next_group_id = kTop + 1;  // as a file with a group at the top leaves it
    EXPECT_FALSE(Run(HmiSelectionCommand::Group));
    EXPECT_EQ(Find(2)->group_id, 0);
    EXPECT_EQ(hmi->next_group_id, kTop + 1);
    EXPECT_EQ(hmi->editor_state->designer_message, "组合未执行：控件组编号超过上限");

    hmi->editor_state->designer_message.clear();
    hmi->editor_state->selected_widget_ids = {1};
    Run(HmiSelectionCommand::Copy);
    const std::size_t before = hmi->widgets.size();
    EXPECT_FALSE(Run(HmiSelectionCommand::Paste));
    EXPECT_EQ(hmi->widgets.size(), before);
    EXPECT_EQ(hmi->editor_state->designer_message, "粘贴未执行：控件组编号超过上限");

    hmi->editor_state->clipboard[0].group_id = 0;
    hmi->editor_state->clipboard[0].direct_address = true;
    HmiTag top;
    top.id = kTop;
    hmi->tags.push_back(top);
    EXPECT_FALSE(Run(HmiSelectionCommand::Paste));
    EXPECT_EQ(hmi->editor_state->designer_message, "粘贴未执行：标签编号超过上限");
    hmi->editor_state->clipboard[0].direct_address = false;
    EXPECT_TRUE(Run(HmiSelectionCommand::Paste));
}

TEST_F(SelectionCommands, GroupLockSelectAllAndDelete) {
    Add(1, 1);
    Add(2, 1, 0, 0, 0, true);
    Add(3, 1);
    Add(4, 2);
    hmi->editor_state->selected_widget_ids = {1};
    EXPECT_FALSE(Run(HmiSelectionCommand::Group)) << "one widget is no group";
    EXPECT_EQ(Find(1)->group_id, 0);

    hmi->next_group_id = 5;
    hmi->editor_state->selected_widget_ids = {1, 2, 3};
    EXPECT_TRUE(Run(HmiSelectionCommand::Group));
    EXPECT_EQ(Find(1)->group_id, 5);
    EXPECT_EQ(Find(2)->group_id, 0) << "locked widgets keep their group";
    EXPECT_EQ(Find(3)->group_id, 5);
    EXPECT_TRUE(Run(HmiSelectionCommand::Ungroup));
    EXPECT_EQ(Find(3)->group_id, 0);

    hmi->editor_state->selected_widget_ids = {3};
    Run(HmiSelectionCommand::Lock);
    EXPECT_TRUE(Find(3)->locked);
    Run(HmiSelectionCommand::Unlock);
    EXPECT_FALSE(Find(3)->locked);

    EXPECT_FALSE(Run(HmiSelectionCommand::SelectAll));
    EXPECT_EQ(hmi->editor_state->selected_widget_ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(hmi->editor_state->primary_widget_id, 3);
    EXPECT_TRUE(Run(HmiSelectionCommand::Delete));
    ASSERT_EQ(hmi->widgets.size(), 2u);
    EXPECT_EQ(hmi->widgets[0].id, 2);
    EXPECT_EQ(hmi->widgets[1].id, 4);
    EXPECT_TRUE(hmi->editor_state->selected_widget_ids.empty());
}

}  // namespace
