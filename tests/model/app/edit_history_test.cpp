/*
 * Checks the edit history of the HMI model through its public state. BeginEdit keeps a snapshot,
 * and CommitEdit records it as an undo step only if the model has changed since. Undo and Redo
 * then move the model between recorded states, and ApplySnapshot puts a state in place and repairs
 * what depends on it, such as selections and id counters. The last test runs random sequences of
 * these calls and checks after each step that the rules still hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "app_test_support.h"

namespace {

// Makes one undo step that adds one widget. A failed ASSERT leaves only this helper, not the
// calling test, and it needs the function to return void.
void AddWidgetEdit(RuntimeHmi& hmi) {
    hmi.BeginEdit();
    HmiWidget widget;
    widget.id = hmi.next_widget_id++;
    hmi.widgets.push_back(widget);
    ASSERT_TRUE(hmi.CommitEdit());
}

}  // namespace

TEST(EditTransaction, CommitWithoutBeginRecordsAndLogsNothing) {
    auto hmi = MakeHmi();
    // The logger is one shared instance, so lines from earlier work have to be cleared before an
    // empty log can prove anything.
    HmiLogger::Instance().ClearRecent();
    EXPECT_FALSE(hmi->CommitEdit());
    EXPECT_TRUE(HmiLogger::Instance().Recent().empty());
    EXPECT_EQ(hmi->edit_generation, 0u);
}

TEST(EditTransaction, RepeatedBeginKeepsTheFirstSnapshot) {
    auto hmi = MakeHmi();
    hmi->BeginEdit();
    hmi->pages[0].name = "A";
    hmi->BeginEdit();
    hmi->pages[0].name = "B";
    ASSERT_TRUE(hmi->CommitEdit());
    ASSERT_EQ(hmi->undo_stack.size(), 1u);
    // The step holds the name from before both changes. Had the second BeginEdit replaced the
    // snapshot, it would be "A".
    EXPECT_EQ(hmi->undo_stack[0].pages[0].name, "主运行页面");
    EXPECT_EQ(hmi->edit_generation, 1u);
    EXPECT_TRUE(EndsWith(LastLogLine(), "[INFO] [HmiEditor] edit_committed undo=1"));
}

// A commit without changes must not count as a new edit, or an idle frame after an undo would
// throw away the step that Redo needs.
TEST(EditTransaction, QuietTransactionKeepsRedoHistory) {
    auto hmi = MakeHmi();
    AddWidgetEdit(*hmi);
    ASSERT_TRUE(hmi->Undo());
    hmi->BeginEdit();
    EXPECT_FALSE(hmi->CommitEdit());
    EXPECT_EQ(hmi->redo_stack.size(), 1u);
    EXPECT_TRUE(hmi->undo_stack.empty());
}

TEST(EditTransaction, SixtyFifthChangeDropsTheOldest) {
    auto hmi = MakeHmi();
    // The 65 commits record the models with 0 to 64 widgets, while the live model ends with 65.
    // With room for 64 steps, the empty model is the one that goes.
    for (int i = 0; i < 65; ++i) AddWidgetEdit(*hmi);
    ASSERT_EQ(hmi->undo_stack.size(), 64u);
    EXPECT_TRUE(EndsWith(LastLogLine(), "edit_committed undo=64"));
    // The oldest kept step is the model after the first change: one widget.
    EXPECT_EQ(hmi->undo_stack.front().widgets.size(), 1u);
    EXPECT_EQ(hmi->undo_stack.back().widgets.size(), 64u);
}

// Undo works without a CommitEdit before it: the open change is rolled back to the BeginEdit
// snapshot and becomes a redo step, so nothing stays on the undo stack.
TEST(Undo, TakesBackAnOpenChangedTransactionFirst) {
    auto hmi = MakeHmi();
    hmi->BeginEdit();
    hmi->text_library.push_back("启动");
    ASSERT_TRUE(hmi->Undo());
    EXPECT_TRUE(hmi->text_library.empty());
    EXPECT_EQ(hmi->redo_stack.size(), 1u);
    EXPECT_TRUE(hmi->undo_stack.empty());
    EXPECT_TRUE(EndsWith(LastLogLine(), "[HmiEditor] undo"));
    ASSERT_TRUE(hmi->Redo());
    EXPECT_EQ(hmi->text_library.size(), 1u);
    EXPECT_TRUE(EndsWith(LastLogLine(), "[HmiEditor] redo"));
}

TEST(Undo, NewChangeEndsRedoHistoryAndIdsAreNotReused) {
    auto hmi = MakeHmi();
    AddWidgetEdit(*hmi);
    const int removed_id = hmi->widgets.back().id;
    ASSERT_TRUE(hmi->Undo());
    EXPECT_TRUE(hmi->widgets.empty());
    AddWidgetEdit(*hmi);
    // Undo removes the widget but does not turn back next_widget_id, so an id that was once given
    // out never comes to mean another widget.
    EXPECT_NE(hmi->widgets.back().id, removed_id);
    EXPECT_TRUE(hmi->redo_stack.empty());
    EXPECT_FALSE(hmi->Redo());
    EXPECT_FALSE(HmiLogger::Instance().Recent().empty());
}

TEST(Undo, EmptyStacksChangeNothing) {
    auto hmi = MakeHmi();
    EXPECT_FALSE(hmi->Undo());
    EXPECT_FALSE(hmi->Redo());
    EXPECT_EQ(hmi->edit_generation, 0u);
}

TEST(ApplySnapshot, ClampsLanguageAndRepairsDependentState) {
    auto hmi = MakeHmi();
    ProjectSnapshot snapshot = hmi->CaptureSnapshot();
    // The language is clamped to the range 0 to 1: 7 becomes 1, and -3 below becomes 0.
    snapshot.runtime_language = 7;
    hmi->ApplySnapshot(snapshot);
    EXPECT_EQ(hmi->runtime_language, 1);
    snapshot.runtime_language = -3;
    hmi->ApplySnapshot(snapshot);
    EXPECT_EQ(hmi->runtime_language, 0);

    // Each list now holds a single record with a known id, so the expected counters can be worked
    // out as that id plus one, for instance 41 after master 40.
    HmiPage page;
    page.id = 9;
    snapshot.pages = {page};
    HmiVisualMaster master;
    master.id = 40;
    master.name = "阀门";
    snapshot.visual_masters = {master};
    HmiMacro macro;
    macro.id = 12;
    snapshot.restricted_macros = {macro};
    HmiRecipe recipe;
    recipe.id = 5;
    snapshot.recipes = {recipe};
    HmiWidget widget;
    widget.id = 30;
    snapshot.widgets = {widget};
    HmiTag tag;
    tag.id = 77;
    snapshot.tags = {tag};

    // These selections name records that the snapshot lacks. Applying it has to reset them to
    // empty or 0, or the editor would go on pointing at things that no longer exist.
    hmi->selected_widget_ids = {1, 2};
    hmi->primary_widget_id = 2;
    hmi->selected_master_id = 3;
    hmi->path_editor_widget_id = 4;
    hmi->selected_recipe_id = 99;
    // Tag 77 alone would ask for 78, but the counter already stands higher and has to stay there,
    // or ids given out earlier could return.
    hmi->next_tag_id = 500;
    hmi->ApplySnapshot(snapshot);

    EXPECT_EQ(hmi->current_page_id, 9);
    EXPECT_TRUE(hmi->selected_widget_ids.empty());
    EXPECT_EQ(hmi->primary_widget_id, 0);
    EXPECT_EQ(hmi->selected_master_id, 0);
    EXPECT_EQ(hmi->path_editor_widget_id, 0);
    EXPECT_EQ(hmi->selected_recipe_id, 0);
    EXPECT_EQ(hmi->next_visual_master_id, 41);
    EXPECT_EQ(hmi->next_restricted_macro_id, 13);
    EXPECT_EQ(hmi->next_recipe_id, 6);
    EXPECT_EQ(hmi->next_widget_id, 31);
    EXPECT_EQ(hmi->next_tag_id, 500) << "a counter is never lowered";
}

TEST(ApplySnapshot, StopsARunningRecipeDownload) {
    auto hmi = MakeHmi();
    hmi->recipe_transfer.state = HmiRecipeTransfer::kAwaitingReadback;
    hmi->recipe_transfer.report_rows.push_back("item 1 sent");
    hmi->recipe_status = "下发中";
    // The snapshot is the model's own present state, so the download stops because a snapshot is
    // applied, not because the data differs.
    hmi->ApplySnapshot(hmi->CaptureSnapshot());
    // The warning says that commands already submitted may have been carried out: stopping holds
    // back only the remaining items and takes nothing back.
    EXPECT_NE(LastLogLine().find("[WARN] [HMI-Recipe] 工程/编辑快照变更，停止后续配方项；已提交命令可能已执行"),
              std::string::npos);
    EXPECT_EQ(hmi->recipe_transfer.state, HmiRecipeTransfer::kIdle);
    EXPECT_TRUE(hmi->recipe_transfer.report_rows.empty());
    EXPECT_TRUE(hmi->recipe_status.empty());
}

TEST(SnapshotEquality, OrderMattersAndSignedZeroDoesNot) {
    auto hmi = MakeHmi();
    ProjectSnapshot a = hmi->CaptureSnapshot();
    ProjectSnapshot b = a;
    // The same colours in another order count as a different project, so reordering them is an
    // edit that can be undone.
    std::swap(b.favorite_colors[0], b.favorite_colors[1]);
    EXPECT_FALSE(a == b);
    b = a;
    a.pages[0].border_width = 0.0f;
    // The two zeros differ in their sign bit but compare equal as floats. A bytewise comparison
    // would see an edit here.
    b.pages[0].border_width = -0.0f;
    EXPECT_TRUE(a == b);
}

// NaN is not equal even to itself. If one stayed in the model, the comparison in CommitEdit would
// find a change in every frame and fill the undo stack with empty steps.
TEST(NonFiniteEdits, AreRestoredSoQuietFramesStayQuiet) {
    auto hmi = MakeHmi();
    AddWidgetEdit(*hmi);
    const std::size_t steps = hmi->undo_stack.size();

    hmi->BeginEdit();
    hmi->widgets[0].x = std::numeric_limits<float>::quiet_NaN();
    hmi->widgets[0].y = 250.0f;
    hmi->pages[0].design_width = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(hmi->CommitEdit()) << "the finite part of the edit is kept";
    EXPECT_EQ(hmi->widgets[0].x, 100.0f) << "the value from before the edit comes back";
    EXPECT_EQ(hmi->widgets[0].y, 250.0f);
    EXPECT_EQ(hmi->pages[0].design_width, 1280.0f);
    EXPECT_EQ(hmi->undo_stack.size(), steps + 1);

    for (int frame = 0; frame < 3; ++frame) {
        hmi->BeginEdit();
        EXPECT_FALSE(hmi->CommitEdit()) << "quiet frame " << frame;
    }

    // A record added in this edit has no earlier value to go back to, so the default takes the
    // place of the NaN.
    hmi->BeginEdit();
    HmiTag tag;
    tag.id = hmi->next_tag_id++;
    tag.scale = std::nan("");
    hmi->tags.push_back(tag);
    ASSERT_TRUE(hmi->CommitEdit());
    EXPECT_EQ(hmi->tags[0].scale, 1.0) << "a new record gets the default";
    EXPECT_NE(LastLogLine().find("edit_committed"), std::string::npos);
}

// Once the infinity is replaced by the earlier value, the model equals its snapshot again and
// there is nothing to record.
TEST(NonFiniteEdits, AloneMakeNoUndoStep) {
    auto hmi = MakeHmi();
    hmi->BeginEdit();
    hmi->pages[0].corner_radius = -std::numeric_limits<float>::infinity();
    EXPECT_FALSE(hmi->CommitEdit());
    EXPECT_EQ(hmi->pages[0].corner_radius, 0.0f);
    EXPECT_TRUE(hmi->undo_stack.empty());
}

// Seeded random edit sequences against the invariants of the edit history. The model is kept
// small (adds turn into removals past a few dozen records) so the run stays quick.
TEST(EditHistoryInvariants, HoldOverTenThousandRandomOperations) {
    auto hmi = MakeHmi();
    // The seed is fixed and the standard defines the generator's output, so a step number in a
    // failure message leads to the same state on the next run.
    std::mt19937 random(20260312);
    int last_widget_counter = hmi->next_widget_id;
    int last_tag_counter = hmi->next_tag_id;
    int commits = 0;
    int undos = 0;
    int redos = 0;

    for (int step = 0; step < 10000; ++step) {
        // 0 and 1 add a widget, 2 removes one, 3 moves one, 4 adds a tag, 5 changes nothing, 6 and
        // 7 undo, 8 and 9 redo.
        const int operation = static_cast<int>(random() % 10);
        const std::size_t redo_before = hmi->redo_stack.size();
        // Runs before undo and redo as well, so these are also tried while a transaction without
        // changes is open.
        hmi->BeginEdit();
        bool changed_model = true;
        switch (operation) {
            case 0:
            case 1: {
                if (hmi->widgets.size() >= 40) {
                    // Removing a widget is a change too, so changed_model stays true and the
                    // commit below must record it.
                    hmi->widgets.erase(hmi->widgets.begin());
                    break;
                }
                HmiWidget widget;
                widget.id = hmi->next_widget_id++;
                widget.x = static_cast<float>(random() % 1000);
                hmi->widgets.push_back(widget);
                break;
            }
            case 2:
                if (hmi->widgets.empty()) {
                    changed_model = false;
                } else {
                    hmi->widgets.erase(hmi->widgets.begin() + static_cast<long>(random() % hmi->widgets.size()));
                }
                break;
            case 3:
                if (hmi->widgets.empty()) {
                    changed_model = false;
                } else {
                    // At least 1 is added, so y really changes and the commit cannot turn out
                    // quiet by chance.
                    hmi->widgets[random() % hmi->widgets.size()].y += 1.0f + static_cast<float>(random() % 5);
                }
                break;
            case 4: {
                if (hmi->tags.size() >= 40) {
                    hmi->tags.pop_back();
                    break;
                }
                HmiTag tag;
                tag.id = hmi->next_tag_id++;
                hmi->tags.push_back(tag);
                break;
            }
            case 5:
                changed_model = false;  // a quiet frame
                break;
            default:
                changed_model = false;
                break;
        }
        if (operation <= 5) {
            const bool recorded = hmi->CommitEdit();
            ASSERT_EQ(recorded, changed_model) << "step " << step;
            if (recorded) {
                ++commits;
                ASSERT_TRUE(hmi->redo_stack.empty()) << "a new change empties redo";
            } else {
                ASSERT_EQ(hmi->redo_stack.size(), redo_before);
            }
        } else if (operation <= 7) {
            const ProjectSnapshot before_undo = hmi->CaptureSnapshot();
            if (hmi->Undo()) {
                ++undos;
                // About half of the undos are redone at once to compare the states; the others
                // leave redo steps behind for operations 8 and 9.
                if (random() % 2 == 0) {
                    ASSERT_TRUE(hmi->Redo());
                    ++redos;
                    ASSERT_TRUE(hmi->CaptureSnapshot() == before_undo) << "undo then redo restores, step " << step;
                }
            }
        } else {
            if (hmi->Redo()) ++redos;
        }

        // A step moves from one stack to the other, so the limit holds for both together and not
        // for each alone.
        ASSERT_LE(hmi->undo_stack.size() + hmi->redo_stack.size(), RuntimeHmi::kMaxUndoSteps) << "step " << step;
        ASSERT_GE(hmi->next_widget_id, last_widget_counter) << "step " << step;
        ASSERT_GE(hmi->next_tag_id, last_tag_counter) << "step " << step;
        last_widget_counter = hmi->next_widget_id;
        last_tag_counter = hmi->next_tag_id;
        std::set<int> ids;
        for (const HmiWidget& widget : hmi->widgets) {
            ASSERT_TRUE(ids.insert(widget.id).second) << "duplicate widget id at step " << step;
            ASSERT_LT(widget.id, hmi->next_widget_id);
        }
    }
    // Guards against a run that passes because little happened. About half of the 10000 operations
    // should commit and a fifth try to undo, so these bounds leave ample room.
    EXPECT_GT(commits, 1000);
    EXPECT_GT(undos, 500);
    EXPECT_GT(redos, 500);
}
