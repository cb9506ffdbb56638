/*
 * Exercises the transaction history of the project model: BeginEdit takes a snapshot, CommitEdit
 * compares the model with it and records an undo step on a difference, and Undo and Redo apply
 * recorded snapshots. The first tests pin single rules with small edits. Table-driven tests then
 * plant one change per case in a fully populated model, and a long random run compares the history
 * with a shadow copy. The last test separates runtime statuses from project data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "editor/editor_state.h"
#include "runtime/runtime_state.h"

namespace {

// Makes one undo step that adds one widget. The assertion needs a void function, and its failure
// leaves only this helper, not the calling test.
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
    HmiLogger::Instance().ClearRecent();
    EXPECT_FALSE(hmi->CommitEdit());
    EXPECT_TRUE(HmiLogger::Instance().Recent().empty());
    EXPECT_EQ(hmi->edit_generation, 0u);
}

// The recorded step must hold the page's original name. If the second begin replaced the snapshot,
// the step would hold A and undo could not reach the state before the first change.
TEST(EditTransaction, RepeatedBeginKeepsTheFirstSnapshot) {
    auto hmi = MakeHmi();
    hmi->BeginEdit();
    hmi->pages[0].name = "A";
    hmi->BeginEdit();
    hmi->pages[0].name = "B";
    ASSERT_TRUE(hmi->CommitEdit());
    ASSERT_EQ(hmi->undo_stack.size(), 1u);
    EXPECT_EQ(hmi->undo_stack[0].pages[0].name, "主运行页面");
    EXPECT_EQ(hmi->edit_generation, 1u);
    EXPECT_TRUE(EndsWith(LastLogLine(), "[INFO] [HmiEditor] edit_committed undo=1"));
}

// A transaction without a difference must not count as a new change, or each idle frame after an
// undo would wipe the redo stack.
TEST(EditTransaction, QuietTransactionKeepsRedoHistory) {
    auto hmi = MakeHmi();
    AddWidgetEdit(*hmi);
    ASSERT_TRUE(hmi->Undo());
    hmi->BeginEdit();
    EXPECT_FALSE(hmi->CommitEdit());
    EXPECT_EQ(hmi->redo_stack.size(), 1u);
    EXPECT_TRUE(hmi->undo_stack.empty());
}

// The 65 steps hold models of 0 to 64 widgets, each taken before its change. Dropping the oldest
// removes the empty model, which leaves 1 widget at the front and 64 at the back.
TEST(EditTransaction, SixtyFifthChangeDropsTheOldest) {
    auto hmi = MakeHmi();
    for (int i = 0; i < 65; ++i) AddWidgetEdit(*hmi);
    ASSERT_EQ(hmi->undo_stack.size(), 64u);
    EXPECT_TRUE(EndsWith(LastLogLine(), "edit_committed undo=64"));
    // The oldest kept step is the model after the first change: one widget.
    EXPECT_EQ(hmi->undo_stack.front().widgets.size(), 1u);
    EXPECT_EQ(hmi->undo_stack.back().widgets.size(), 64u);
}

TEST(Undo, TakesBackAnOpenChangedTransactionFirst) {
    auto hmi = MakeHmi();
    hmi->BeginEdit();
    hmi->text_library.push_back("启动");
    // No commit came before this, so the undo itself has to notice the pending change, take it
    // back and make it available to redo.
    ASSERT_TRUE(hmi->Undo());
    EXPECT_TRUE(hmi->text_library.empty());
    EXPECT_EQ(hmi->redo_stack.size(), 1u);
    EXPECT_TRUE(hmi->undo_stack.empty());
    EXPECT_TRUE(EndsWith(LastLogLine(), "[HmiEditor] undo"));
    ASSERT_TRUE(hmi->Redo());
    EXPECT_EQ(hmi->text_library.size(), 1u);
    EXPECT_TRUE(EndsWith(LastLogLine(), "[HmiEditor] redo"));
}

// Undo restores the widget list but not its id counter. The second widget therefore gets a fresh
// id, and nothing that still refers to the removed one can reach it by accident.
TEST(Undo, NewChangeEndsRedoHistoryAndIdsAreNotReused) {
    auto hmi = MakeHmi();
    AddWidgetEdit(*hmi);
    const int removed_id = hmi->widgets.back().id;
    ASSERT_TRUE(hmi->Undo());
    EXPECT_TRUE(hmi->widgets.empty());
    AddWidgetEdit(*hmi);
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

// Two stages: out-of-range languages are pulled into 0 to 1, then a snapshot with entirely
// different records is applied over editor state that refers to records it does not hold.
TEST(ApplySnapshot, ClampsLanguageAndRepairsDependentState) {
    auto hmi = MakeHmi();
    ProjectSnapshot snapshot = hmi->CaptureSnapshot();
    snapshot.runtime_language = 7;
    hmi->ApplySnapshot(snapshot);
    EXPECT_EQ(hmi->runtime_language, 1);
    snapshot.runtime_language = -3;
    hmi->ApplySnapshot(snapshot);
    EXPECT_EQ(hmi->runtime_language, 0);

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

    // None of these ids exists in the snapshot: its only widget is 30, its only master 40 and its
    // only recipe 5.
    hmi->editor_state->selected_widget_ids = {1, 2};
    hmi->editor_state->primary_widget_id = 2;
    hmi->selected_master_id = 3;
    hmi->editor_state->path_editor_widget_id = 4;
    hmi->runtime_state->selected_recipe_id = 99;
    hmi->next_tag_id = 500;
    hmi->ApplySnapshot(snapshot);

    EXPECT_EQ(hmi->current_page_id, 9);
    EXPECT_TRUE(hmi->editor_state->selected_widget_ids.empty());
    EXPECT_EQ(hmi->editor_state->primary_widget_id, 0);
    EXPECT_EQ(hmi->selected_master_id, 0);
    EXPECT_EQ(hmi->editor_state->path_editor_widget_id, 0);
    EXPECT_EQ(hmi->runtime_state->selected_recipe_id, 0);
    // A counter that lags behind is raised to one above the highest id applied, here 40 to 41. The
    // tag counter at 500 is already above 77 and stays.
    EXPECT_EQ(hmi->next_visual_master_id, 41);
    EXPECT_EQ(hmi->next_restricted_macro_id, 13);
    EXPECT_EQ(hmi->next_recipe_id, 6);
    EXPECT_EQ(hmi->next_widget_id, 31);
    EXPECT_EQ(hmi->next_tag_id, 500) << "a counter is never lowered";
}

// The snapshot applied equals the current model, so the download stops because a snapshot is
// applied, not because anything in it differs.
TEST(ApplySnapshot, StopsARunningRecipeDownload) {
    auto hmi = MakeHmi();
    hmi->runtime_state->recipe_transfer.state = HmiRecipeTransfer::kAwaitingReadback;
    hmi->runtime_state->recipe_transfer.rows.push_back(HmiRecipeTransferRow{});
    hmi->runtime_state->recipe_status = "下发中";
    hmi->ApplySnapshot(hmi->CaptureSnapshot());
    EXPECT_NE(LastLogLine().find("[WARN] [HMI-Recipe] 工程/编辑快照变更，停止后续配方项；已提交命令可能已执行"),
              std::string::npos);
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.state, HmiRecipeTransfer::kIdle);
    EXPECT_TRUE(hmi->runtime_state->recipe_transfer.rows.empty());
    EXPECT_TRUE(hmi->runtime_state->recipe_status.empty());
}

TEST(SnapshotEquality, OrderMattersAndSignedZeroDoesNot) {
    auto hmi = MakeHmi();
    ProjectSnapshot a = hmi->CaptureSnapshot();
    ProjectSnapshot b = a;
    std::swap(b.favorite_colors[0], b.favorite_colors[1]);
    EXPECT_FALSE(a == b);
    // Undoes the swap first, so that the sign of zero is the only difference left to compare.
    b = a;
    a.pages[0].border_width = 0.0f;
    b.pages[0].border_width = -0.0f;
    EXPECT_TRUE(a == b);
}

// NaN compares unequal to itself. One left in the model would make each later comparison report a
// change, and idle frames would fill the undo stack.
TEST(NonFiniteEdits, AreRestoredSoQuietFramesStayQuiet) {
    auto hmi = MakeHmi();
    AddWidgetEdit(*hmi);
    const std::size_t steps = hmi->undo_stack.size();

    // Mixes two non-finite values with one finite change in a single transaction; the finite one
    // alone justifies the step.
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

    hmi->BeginEdit();
    HmiTag tag;
    tag.id = hmi->next_tag_id++;
    tag.scale = std::nan("");
    hmi->tags.push_back(tag);
    ASSERT_TRUE(hmi->CommitEdit());
    // The tag did not exist when the transaction began, so there is no earlier value to bring
    // back.
    EXPECT_EQ(hmi->tags[0].scale, 1.0) << "a new record gets the default";
    EXPECT_NE(LastLogLine().find("edit_committed"), std::string::npos);
}

// Once the infinity is replaced, the model equals the snapshot again, so nothing is left to
// record.
TEST(NonFiniteEdits, AloneMakeNoUndoStep) {
    auto hmi = MakeHmi();
    hmi->BeginEdit();
    hmi->pages[0].corner_radius = -std::numeric_limits<float>::infinity();
    EXPECT_FALSE(hmi->CommitEdit());
    EXPECT_EQ(hmi->pages[0].corner_radius, 0.0f);
    EXPECT_TRUE(hmi->undo_stack.empty());
}

namespace {

// One table row: a label printed when its case fails, and the change to make to the model.
struct ModelChange {
    const char* what;
    std::function<void(RuntimeHmi&)> change;
};

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A model holding one record of every kind, with the nested parts a NaN could hide in.
std::unique_ptr<RuntimeHmi> MakeFullModel() {
    // Records are added outside any transaction, so the undo stack is still empty when a test
    // starts its own edit.
    auto hmi = MakeHmi();
    HmiWidget widget;
    widget.vector_dash_pattern = {4.0f, 2.0f};
    widget.custom_path.holes.push_back(HmiCustomPath());
    // One curve per point. The table below writes to curve 2 and to point 3 of the hole, so a
    // default path needs at least four points.
    widget.custom_path.curves.assign(widget.custom_path.points.size(), HmiPathCurve());
    // The target device has to be present, because a case below reaches through it.
    widget.write_target.device = HmiDevice();
    hmi->widgets.push_back(widget);
    hmi->devices.push_back(HmiDevice());
    hmi->tags.push_back(HmiTag());
    hmi->alarms.push_back(HmiAlarmRule());
    HmiRecipe recipe;
    recipe.items.push_back(HmiRecipeItem());
    hmi->recipes.push_back(recipe);
    HmiVisualMaster master;
    master.name = "阀门";
    hmi->visual_masters.push_back(master);
    HmiMacro macro;
    macro.steps.push_back(HmiMacroStep());
    hmi->restricted_macros.push_back(macro);
    return hmi;
}

}  // namespace

TEST(NonFiniteEdits, NeverStayInAnyRecordKind) {
    // Each row plants exactly one non-finite value, which the log check below counts. The fields
    // lie at different depths, from a plain widget value to a point inside a hole of a path.
    const std::vector<ModelChange> changes = {
        {"widget click value", [](RuntimeHmi& h) { h.widgets[0].click_value = kNan; }},
        {"widget dash", [](RuntimeHmi& h) { h.widgets[0].vector_dash_pattern[1] = kNanF; }},
        {"widget curve", [](RuntimeHmi& h) { h.widgets[0].custom_path.curves[2].y2 = kNanF; }},
        {"widget hole point", [](RuntimeHmi& h) { h.widgets[0].custom_path.holes[0].points[3].x = kNanF; }},
        {"widget maximum", [](RuntimeHmi& h) { h.widgets[0].maximum = -kInf; }},
        {"widget target device", [](RuntimeHmi& h) { h.widgets[0].write_target.device->on_online.value = kNan; }},
        {"page binding", [](RuntimeHmi& h) { h.pages[0].on_leave.value = kNan; }},
        {"device binding", [](RuntimeHmi& h) { h.devices[0].on_offline.value = kInf; }},
        {"tag delta", [](RuntimeHmi& h) { h.tags[0].on_change_delta = kNan; }},
        {"alarm constant", [](RuntimeHmi& h) { h.alarms[0].compare_constant = kNan; }},
        {"alarm binding", [](RuntimeHmi& h) { h.alarms[0].on_recovered.value = kNan; }},
        {"recipe item", [](RuntimeHmi& h) { h.recipes[0].items[0].max = kNan; }},
        {"master angle", [](RuntimeHmi& h) { h.visual_masters[0].appearance.angle = kNanF; }},
        {"master path", [](RuntimeHmi& h) { h.visual_masters[0].appearance.path.points[0].y = kNanF; }},
        {"macro step", [](RuntimeHmi& h) { h.restricted_macros[0].steps[0].value = kNan; }},
    };
    for (const ModelChange& c : changes) {
        // A fresh model per row keeps one case's repair or leftover out of the next.
        auto hmi = MakeFullModel();
        const ProjectSnapshot before = hmi->CaptureSnapshot();
        hmi->BeginEdit();
        c.change(*hmi);
        EXPECT_FALSE(hmi->CommitEdit()) << c.what;
        EXPECT_TRUE(hmi->CaptureSnapshot() == before) << c.what << ": the value from before the edit is back";
        EXPECT_NE(LastLogLine().find("[WARN] [HmiEditor] non_finite_values_restored=1"), std::string::npos) << c.what;
        // A second transaction shows that the stored model compares equal to itself, which a
        // surviving NaN would prevent.
        hmi->BeginEdit();
        EXPECT_FALSE(hmi->CommitEdit()) << c.what << ": the next quiet frame stays quiet";
        EXPECT_TRUE(hmi->undo_stack.empty()) << c.what;
    }
}

// Each of the fourteen snapshot members is captured, compared and applied: a change to any one
// of them is an undo step that undo takes back and redo brings again.
TEST(ProjectSnapshotMembers, EachIsRecordedUndoneAndRedone) {
    // Adding a snapshot member breaks the build here, as a reminder to add its row below; the
    // assertion does not count the rows.
    static_assert(std::tuple_size_v<decltype(SnapshotMembers(std::declval<ProjectSnapshot&>()))> == 14);
    // Each new value must differ from the one in the full model, otherwise the row would show no
    // change at all.
    const std::vector<ModelChange> changes = {
        {"widgets", [](RuntimeHmi& h) { h.widgets[0].text = "启动"; }},
        {"pages", [](RuntimeHmi& h) { h.pages[0].background_image = "bg.png"; }},
        {"devices", [](RuntimeHmi& h) { h.devices[0].host = "10.0.0.2"; }},
        {"tags", [](RuntimeHmi& h) { h.tags[0].address = "D100"; }},
        {"alarms", [](RuntimeHmi& h) { h.alarms[0].content = "温度高"; }},
        {"favorite_colors", [](RuntimeHmi& h) { h.favorite_colors.pop_back(); }},
        {"text_library", [](RuntimeHmi& h) { h.text_library.push_back("停止"); }},
        {"bound_vision_project", [](RuntimeHmi& h) { h.bound_vision_project = "line1.vproj"; }},
        {"recipes", [](RuntimeHmi& h) { h.recipes[0].items[0].unit = "mm"; }},
        {"trend", [](RuntimeHmi& h) { h.trend.tags.push_back(1); }},
        {"visual_masters", [](RuntimeHmi& h) { h.visual_masters[0].appearance.fill = true; }},
        {"localized_texts", [](RuntimeHmi& h) { h.localized_texts.push_back(HmiLocalizedText()); }},
        {"restricted_macros", [](RuntimeHmi& h) { h.restricted_macros[0].enabled = false; }},
        {"runtime_language", [](RuntimeHmi& h) { h.runtime_language = 1; }},
    };
    for (const ModelChange& c : changes) {
        auto hmi = MakeFullModel();
        const ProjectSnapshot before = hmi->CaptureSnapshot();
        hmi->BeginEdit();
        c.change(*hmi);
        const ProjectSnapshot after = hmi->CaptureSnapshot();
        // Fails when a member is left out of either the capture or the comparison, before the
        // commit is even tried.
        EXPECT_FALSE(after == before) << c.what;
        ASSERT_TRUE(hmi->CommitEdit()) << c.what;
        ASSERT_TRUE(hmi->Undo()) << c.what;
        EXPECT_TRUE(hmi->CaptureSnapshot() == before) << c.what;
        ASSERT_TRUE(hmi->Redo()) << c.what;
        EXPECT_TRUE(hmi->CaptureSnapshot() == after) << c.what;
    }
}

// Seeded random edit sequences against the invariants of the edit history. A shadow history of
// whole-model captures says what every undo and redo must give back. The model is kept small
// (adds turn into removals past a few dozen records) so the run stays quick.
namespace {

// The next-id counters that an undo or redo must never lower.
std::vector<int> IdCounters(const RuntimeHmi& hmi) {
    return {hmi.next_widget_id, hmi.next_tag_id, hmi.next_recipe_id, hmi.next_restricted_macro_id,
            hmi.next_visual_master_id};
}

// Checks one record list against its id counter. Since the next record takes the counter's value,
// an id equal to or above it would lead to a duplicate later. The assertions leave only this
// function, so the caller has to look for a fatal failure itself.
template <typename Records>
void ExpectIdsUniqueAndBelow(const Records& records, int counter, int step) {
    std::set<int> ids;
    for (const auto& record : records) {
        ASSERT_TRUE(ids.insert(record.id).second) << "duplicate id at step " << step;
        ASSERT_LT(record.id, counter) << "id not below its counter at step " << step;
    }
}

template <typename Records>
void EraseRandom(Records& records, std::mt19937& random) {
    // The list must not be empty, since the remainder by a size of zero is undefined; the callers
    // check that first.
    records.erase(records.begin() + static_cast<long>(random() % records.size()));
}

// One random change of the model; false when the chosen change had nothing to act on.
bool RandomChange(RuntimeHmi& hmi, std::mt19937& random) {
    constexpr std::size_t kMaxRecords = 40;
    // Two of the nine values add a widget and one removes one, so the widget list tends to grow
    // until it reaches the limit.
    switch (random() % 9) {
        case 0:
        case 1: {
            if (hmi.widgets.size() >= kMaxRecords) {
                EraseRandom(hmi.widgets, random);
                return true;
            }
            HmiWidget widget;
            widget.id = hmi.next_widget_id++;
            widget.x = static_cast<float>(random() % 1000);
            hmi.widgets.push_back(widget);
            return true;
        }
        case 2:
            if (hmi.widgets.empty()) return false;
            EraseRandom(hmi.widgets, random);
            return true;
        case 3:
            if (hmi.widgets.empty()) return false;
            // The shift is 1 to 5 and cannot be zero, so a result of true stands for a real
            // difference.
            hmi.widgets[random() % hmi.widgets.size()].y += 1.0f + static_cast<float>(random() % 5);
            return true;
        case 4: {
            if (hmi.tags.size() >= kMaxRecords) {
                hmi.tags.pop_back();
                return true;
            }
            HmiTag tag;
            tag.id = hmi.next_tag_id++;
            hmi.tags.push_back(tag);
            return true;
        }
        case 5: {
            // With records present, an even chance of removing or adding; an empty list gets an
            // addition.
            if (!hmi.recipes.empty() && random() % 2 == 0) {
                EraseRandom(hmi.recipes, random);
                return true;
            }
            HmiRecipe recipe;
            recipe.id = hmi.next_recipe_id++;
            hmi.recipes.push_back(recipe);
            return true;
        }
        case 6: {
            if (!hmi.restricted_macros.empty() && random() % 2 == 0) {
                EraseRandom(hmi.restricted_macros, random);
                return true;
            }
            HmiMacro macro;
            macro.id = hmi.next_restricted_macro_id++;
            macro.steps.push_back(HmiMacroStep());
            hmi.restricted_macros.push_back(macro);
            return true;
        }
        case 7: {
            if (!hmi.visual_masters.empty() && random() % 2 == 0) {
                EraseRandom(hmi.visual_masters, random);
                return true;
            }
            HmiVisualMaster master;
            master.id = hmi.next_visual_master_id++;
            master.name = "母版" + std::to_string(master.id);
            hmi.visual_masters.push_back(master);
            return true;
        }
        default:
            // The random colour could happen to equal the old one. Flipping the language between 0
            // and 1 as well guarantees a difference, which the caller expects after true.
            hmi.favorite_colors[random() % hmi.favorite_colors.size()] = static_cast<std::uint32_t>(random());
            hmi.runtime_language = 1 - hmi.runtime_language;
            return true;
    }
}

}  // namespace

// The shadow stacks hold whole snapshots and are moved by the simplest form of the history rules,
// so any disagreement in content, size or return value shows at the step where it arises.
TEST(EditHistoryInvariants, HoldOverTenThousandRandomOperations) {
    auto hmi = MakeHmi();
    // The seed is fixed and the numbers are taken by remainder rather than by a library
    // distribution, so a failing step number can be reproduced on another platform.
    std::mt19937 random(20260312);
    std::vector<ProjectSnapshot> expected_undo;
    std::vector<ProjectSnapshot> expected_redo;
    std::vector<int> last_counters = IdCounters(*hmi);
    int commits = 0;
    int undos = 0;
    int redos = 0;

    for (int step = 0; step < 10000; ++step) {
        const unsigned operation = random() % 10;
        // Opened for undo and redo as well. Nothing has changed in it by then, so it must not get
        // in the way of the recorded steps.
        hmi->BeginEdit();
        // Of ten values, 0 to 4 try a change, 5 is an idle frame, 6 and 7 undo, and 8 and 9 redo.
        if (operation < 6) {
            ProjectSnapshot before = hmi->CaptureSnapshot();
            const bool changed = operation < 5 && RandomChange(*hmi, random);  // 5: a quiet frame
            const bool recorded = hmi->CommitEdit();
            // A commit must record exactly when the model changed, which covers both idle frames
            // and changes that found nothing to act on.
            ASSERT_EQ(recorded, changed) << "step " << step;
            if (recorded) {
                ++commits;
                expected_undo.push_back(std::move(before));
                // Mirrors the limit: the oldest step goes once there is one too many.
                if (expected_undo.size() > RuntimeHmi::kMaxUndoSteps) expected_undo.erase(expected_undo.begin());
                expected_redo.clear();
            }
        } else if (operation < 8) {
            // Captured before the undo, because this state is what a following redo has to
            // restore.
            ProjectSnapshot current = hmi->CaptureSnapshot();
            const bool undone = hmi->Undo();
            ASSERT_EQ(undone, !expected_undo.empty()) << "step " << step;
            if (undone) {
                ++undos;
                ASSERT_TRUE(hmi->CaptureSnapshot() == expected_undo.back()) << "undo gives the step back, step " << step;
                expected_undo.pop_back();
                expected_redo.push_back(std::move(current));
            } else {
                ASSERT_TRUE(hmi->CaptureSnapshot() == current) << "step " << step;
            }
        } else {
            ProjectSnapshot current = hmi->CaptureSnapshot();
            const bool redone = hmi->Redo();
            ASSERT_EQ(redone, !expected_redo.empty()) << "step " << step;
            if (redone) {
                ++redos;
                ASSERT_TRUE(hmi->CaptureSnapshot() == expected_redo.back()) << "redo gives the step back, step " << step;
                expected_redo.pop_back();
                // Needs no limit here, since a redo only moves a step from one stack to the other
                // and leaves their sum as it was.
                expected_undo.push_back(std::move(current));
            }
        }

        ASSERT_EQ(hmi->undo_stack.size(), expected_undo.size()) << "step " << step;
        ASSERT_EQ(hmi->redo_stack.size(), expected_redo.size()) << "step " << step;
        // The limit holds for both stacks together: commits cap the undo stack and empty the redo
        // stack, and undo and redo just shift steps between them.
        ASSERT_LE(hmi->undo_stack.size() + hmi->redo_stack.size(), RuntimeHmi::kMaxUndoSteps) << "step " << step;
        const std::vector<int> counters = IdCounters(*hmi);
        for (std::size_t c = 0; c < counters.size(); ++c) {
            // Compared with the step before, so a counter lowered by an undo is caught at once
            // rather than when an id is used twice.
            ASSERT_GE(counters[c], last_counters[c]) << "counter " << c << " lowered at step " << step;
        }
        last_counters = counters;
        ExpectIdsUniqueAndBelow(hmi->widgets, hmi->next_widget_id, step);
        ExpectIdsUniqueAndBelow(hmi->recipes, hmi->next_recipe_id, step);
        ExpectIdsUniqueAndBelow(hmi->restricted_macros, hmi->next_restricted_macro_id, step);
        ExpectIdsUniqueAndBelow(hmi->visual_masters, hmi->next_visual_master_id, step);
        // A fatal failure inside the helpers returns only from them, so the loop has to be ended
        // here.
        if (testing::Test::HasFatalFailure()) return;
    }
    // Guards against a run that passes because little happened. About 2000 undos and 2000 redos
    // are tried, but redos succeed less often, since each commit empties their stack.
    EXPECT_GT(commits, 1000);
    EXPECT_GT(undos, 500);
    EXPECT_GT(redos, 300);
}

// Starting and stopping a run changes statuses, not the project: no undo step, no change mark,
// and an undo of a real edit leaves the current statuses alone.
TEST(RuntimeFieldsInEdits, RunStartAndStopMakeNoUndoStep) {
    auto hmi = MakeHmi();
    hmi->devices.push_back(HmiDevice());
    HmiTag tag;
    tag.source = 3;
    tag.device_id = hmi->devices[0].id;
    hmi->tags.push_back(tag);
    HmiWidget widget;
    hmi->widgets.push_back(widget);
    hmi->alarms.push_back(HmiAlarmRule());
    // First starts and then stops the run, each inside its own transaction, with the statuses that
    // go with it set by hand.
    for (const bool on : {true, false}) {
        hmi->BeginEdit();
        hmi->SetRunning(on);
        hmi->devices[0].online = on;
        hmi->widgets[0].feedback_text = on ? "已写入" : "";
        hmi->alarms[0].active = on;
        EXPECT_FALSE(hmi->CommitEdit()) << on;
        EXPECT_TRUE(hmi->undo_stack.empty()) << on;
    }
    EXPECT_EQ(hmi->devices[0].status_text, "通信已停止");

    hmi->BeginEdit();
    hmi->devices[0].name = "压机";
    ASSERT_TRUE(hmi->CommitEdit());
    // The step just recorded was taken while the status still read as stopped. Changing the status
    // now makes the two differ, so an undo that copied it back would be noticed.
    hmi->SetRunning(true);
    hmi->devices[0].online = true;
    hmi->devices[0].status_text = "在线";
    ASSERT_TRUE(hmi->Undo());
    // The name is project data and returns to its default, while the status text and the online
    // flag keep their current values.
    EXPECT_EQ(hmi->devices[0].name, "PLC 1");
    EXPECT_EQ(hmi->devices[0].status_text, "在线") << "undo brings back no stale status";
    EXPECT_TRUE(hmi->devices[0].online);
    ASSERT_TRUE(hmi->Redo());
    EXPECT_EQ(hmi->devices[0].status_text, "在线");
    hmi->SetRunning(false);
}
