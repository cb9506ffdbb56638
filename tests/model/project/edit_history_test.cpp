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

#include "model/project/project_model_test_support.h"

namespace {

void AddWidgetEdit(HmiProjectModel& hmi) {
    hmi.BeginEdit();
    HmiWidget widget;
    widget.id = hmi.next_widget_id++;
    hmi.widgets.push_back(widget);
    ASSERT_TRUE(hmi.CommitEdit());
}

}  // namespace

TEST(EditTransaction, CommitWithoutBeginRecordsAndLogsNothing) {
    auto hmi = MakeModel();
    HmiLogger::Instance().ClearRecent();
    EXPECT_FALSE(hmi->CommitEdit());
    EXPECT_TRUE(HmiLogger::Instance().Recent().empty());
    EXPECT_EQ(hmi->edit_generation, 0u);
}

TEST(EditTransaction, RepeatedBeginKeepsTheFirstSnapshot) {
    auto hmi = MakeModel();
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

TEST(EditTransaction, QuietTransactionKeepsRedoHistory) {
    auto hmi = MakeModel();
    AddWidgetEdit(*hmi);
    ASSERT_TRUE(hmi->Undo());
    hmi->BeginEdit();
    EXPECT_FALSE(hmi->CommitEdit());
    EXPECT_EQ(hmi->redo_stack.size(), 1u);
    EXPECT_TRUE(hmi->undo_stack.empty());
}

TEST(EditTransaction, SixtyFifthChangeDropsTheOldest) {
    auto hmi = MakeModel();
    for (int i = 0; i < 65; ++i) AddWidgetEdit(*hmi);
    ASSERT_EQ(hmi->undo_stack.size(), 64u);
    EXPECT_TRUE(EndsWith(LastLogLine(), "edit_committed undo=64"));
    // The oldest kept step is the model after the first change: one widget.
    EXPECT_EQ(hmi->undo_stack.front().widgets.size(), 1u);
    EXPECT_EQ(hmi->undo_stack.back().widgets.size(), 64u);
}

TEST(Undo, TakesBackAnOpenChangedTransactionFirst) {
    auto hmi = MakeModel();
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
    auto hmi = MakeModel();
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

// A history started when a project is opened shares the project at once; the first transaction
// still starts from the model as it finds it, changes made since the opening included.
TEST(StartHistory, FirstTransactionStartsFromTheModelAsItFindsIt) {
    auto hmi = MakeModel();
    AddWidgetEdit(*hmi);
    for (int i = 0; i < 100; ++i) {
        HmiWidget widget;
        widget.id = hmi->next_widget_id++;
        hmi->widgets.push_back(widget);
    }
    hmi->BeginEdit();
    hmi->StartHistory();
    EXPECT_TRUE(hmi->undo_stack.empty());
    EXPECT_TRUE(hmi->redo_stack.empty());
    EXPECT_FALSE(hmi->edit_pending);
    EXPECT_FALSE(hmi->CommitEdit());

    hmi->widgets[70].name = "打开后改动";
    const ProjectSnapshot found = hmi->CaptureSnapshot();
    hmi->BeginEdit();
    hmi->widgets[3].name = "编辑";
    hmi->widgets.pop_back();
    ASSERT_TRUE(hmi->CommitEdit());
    ASSERT_TRUE(hmi->Undo());
    EXPECT_TRUE(hmi->CaptureSnapshot() == found);
    EXPECT_EQ(hmi->widgets[70].name, "打开后改动");
    EXPECT_FALSE(hmi->Undo());
}

TEST(Undo, EmptyStacksChangeNothing) {
    auto hmi = MakeModel();
    EXPECT_FALSE(hmi->Undo());
    EXPECT_FALSE(hmi->Redo());
    EXPECT_EQ(hmi->edit_generation, 0u);
}

TEST(SnapshotEquality, OrderMattersAndSignedZeroDoesNot) {
    auto hmi = MakeModel();
    ProjectSnapshot a = hmi->CaptureSnapshot();
    ProjectSnapshot b = a;
    std::swap(b.favorite_colors[0], b.favorite_colors[1]);
    EXPECT_FALSE(a == b);
    b = a;
    a.pages[0].border_width = 0.0f;
    b.pages[0].border_width = -0.0f;
    EXPECT_TRUE(a == b);
}

TEST(NonFiniteEdits, AreRestoredSoQuietFramesStayQuiet) {
    auto hmi = MakeModel();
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

    hmi->BeginEdit();
    HmiTag tag;
    tag.id = hmi->next_tag_id++;
    tag.scale = std::nan("");
    hmi->tags.push_back(tag);
    ASSERT_TRUE(hmi->CommitEdit());
    EXPECT_EQ(hmi->tags[0].scale, 1.0) << "a new record gets the default";
    EXPECT_NE(LastLogLine().find("edit_committed"), std::string::npos);
}

TEST(NonFiniteEdits, AloneMakeNoUndoStep) {
    auto hmi = MakeModel();
    hmi->BeginEdit();
    hmi->pages[0].corner_radius = -std::numeric_limits<float>::infinity();
    EXPECT_FALSE(hmi->CommitEdit());
    EXPECT_EQ(hmi->pages[0].corner_radius, 0.0f);
    EXPECT_TRUE(hmi->undo_stack.empty());
}

namespace {

struct ModelChange {
    const char* what;
    std::function<void(HmiProjectModel&)> change;
};

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A model holding one record of every kind, with the nested parts a NaN could hide in.
std::unique_ptr<TestProjectModel> MakeFullModel() {
    auto hmi = MakeModel();
    HmiWidget widget;
    widget.vector_dash_pattern = {4.0f, 2.0f};
    widget.custom_path.holes.push_back(HmiCustomPath());
    widget.custom_path.curves.assign(widget.custom_path.points.size(), HmiPathCurve());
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
    const std::vector<ModelChange> changes = {
        {"widget click value", [](HmiProjectModel& h) { h.widgets[0].click_value = kNan; }},
        {"widget dash", [](HmiProjectModel& h) { h.widgets[0].vector_dash_pattern[1] = kNanF; }},
        {"widget curve", [](HmiProjectModel& h) { h.widgets[0].custom_path.curves[2].y2 = kNanF; }},
        {"widget hole point", [](HmiProjectModel& h) { h.widgets[0].custom_path.holes[0].points[3].x = kNanF; }},
        {"widget maximum", [](HmiProjectModel& h) { h.widgets[0].maximum = -kInf; }},
        {"widget target device", [](HmiProjectModel& h) { h.widgets[0].write_target.device->on_online.value = kNan; }},
        {"page binding", [](HmiProjectModel& h) { h.pages[0].on_leave.value = kNan; }},
        {"device binding", [](HmiProjectModel& h) { h.devices[0].on_offline.value = kInf; }},
        {"tag delta", [](HmiProjectModel& h) { h.tags[0].on_change_delta = kNan; }},
        {"alarm constant", [](HmiProjectModel& h) { h.alarms[0].compare_constant = kNan; }},
        {"alarm binding", [](HmiProjectModel& h) { h.alarms[0].on_recovered.value = kNan; }},
        {"recipe item", [](HmiProjectModel& h) { h.recipes[0].items[0].max = kNan; }},
        {"master angle", [](HmiProjectModel& h) { h.visual_masters[0].appearance.angle = kNanF; }},
        {"master path", [](HmiProjectModel& h) { h.visual_masters[0].appearance.path.points[0].y = kNanF; }},
        {"macro step", [](HmiProjectModel& h) { h.restricted_macros[0].steps[0].value = kNan; }},
    };
    for (const ModelChange& c : changes) {
        auto hmi = MakeFullModel();
        const ProjectSnapshot before = hmi->CaptureSnapshot();
        hmi->BeginEdit();
        c.change(*hmi);
        EXPECT_FALSE(hmi->CommitEdit()) << c.what;
        EXPECT_TRUE(hmi->CaptureSnapshot() == before) << c.what << ": the value from before the edit is back";
        EXPECT_NE(LastLogLine().find("[WARN] [HmiEditor] non_finite_values_restored=1"), std::string::npos) << c.what;
        hmi->BeginEdit();
        EXPECT_FALSE(hmi->CommitEdit()) << c.what << ": the next quiet frame stays quiet";
        EXPECT_TRUE(hmi->undo_stack.empty()) << c.what;
    }
}

// Each of the fifteen snapshot members is captured, compared and applied: a change to any one
// of them is an undo step that undo takes back and redo brings again.
TEST(ProjectSnapshotMembers, EachIsRecordedUndoneAndRedone) {
    static_assert(std::tuple_size_v<decltype(SnapshotMembers(std::declval<ProjectSnapshot&>()))> == 15);
    const std::vector<ModelChange> changes = {
        {"widgets", [](HmiProjectModel& h) { h.widgets[0].text = "启动"; }},
        {"pages", [](HmiProjectModel& h) { h.pages[0].background_image = "bg.png"; }},
        {"devices", [](HmiProjectModel& h) { h.devices[0].host = "10.0.0.2"; }},
        {"tags", [](HmiProjectModel& h) { h.tags[0].address = "D100"; }},
        {"alarms", [](HmiProjectModel& h) { h.alarms[0].content = "温度高"; }},
        {"favorite_colors", [](HmiProjectModel& h) { h.favorite_colors.pop_back(); }},
        {"text_library", [](HmiProjectModel& h) { h.text_library.push_back("停止"); }},
        {"bound_vision_project", [](HmiProjectModel& h) { h.bound_vision_project = "line1.vproj"; }},
        {"recipes", [](HmiProjectModel& h) { h.recipes[0].items[0].unit = "mm"; }},
        {"trend", [](HmiProjectModel& h) { h.trend.tags.push_back(1); }},
        {"plant_link", [](HmiProjectModel& h) { h.plant_link.edge_node_id = "Line1"; }},
        {"visual_masters", [](HmiProjectModel& h) { h.visual_masters[0].appearance.fill = true; }},
        {"localized_texts", [](HmiProjectModel& h) { h.localized_texts.push_back(HmiLocalizedText()); }},
        {"restricted_macros", [](HmiProjectModel& h) { h.restricted_macros[0].enabled = false; }},
        {"runtime_language", [](HmiProjectModel& h) { h.runtime_language = 1; }},
    };
    for (const ModelChange& c : changes) {
        auto hmi = MakeFullModel();
        const ProjectSnapshot before = hmi->CaptureSnapshot();
        hmi->BeginEdit();
        c.change(*hmi);
        const ProjectSnapshot after = hmi->CaptureSnapshot();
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
std::vector<int> IdCounters(const HmiProjectModel& hmi) {
    return {hmi.next_widget_id, hmi.next_tag_id, hmi.next_recipe_id, hmi.next_restricted_macro_id,
            hmi.next_visual_master_id};
}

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
    records.erase(records.begin() + static_cast<long>(random() % records.size()));
}

// One random change of the model; false when the chosen change had nothing to act on.
bool RandomChange(HmiProjectModel& hmi, std::mt19937& random) {
    constexpr std::size_t kMaxRecords = 40;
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
        hmi.favorite_colors[random() % hmi.favorite_colors.size()] = static_cast<std::uint32_t>(random());
        hmi.runtime_language = 1 - hmi.runtime_language;
        return true;
    }
}

}  // namespace

TEST(EditHistoryInvariants, HoldOverTenThousandRandomOperations) {
    auto hmi = MakeModel();
    std::mt19937 random(20260312);
    std::vector<ProjectSnapshot> expected_undo;
    std::vector<ProjectSnapshot> expected_redo;
    std::vector<int> last_counters = IdCounters(*hmi);
    int commits = 0;
    int undos = 0;
    int redos = 0;

    for (int step = 0; step < 10000; ++step) {
        const unsigned operation = random() % 10;
        hmi->BeginEdit();
        if (operation < 6) {
            ProjectSnapshot before = hmi->CaptureSnapshot();
            const bool changed = operation < 5 && RandomChange(*hmi, random);  // 5: a quiet frame
            const bool recorded = hmi->CommitEdit();
            ASSERT_EQ(recorded, changed) << "step " << step;
            if (recorded) {
                ++commits;
                expected_undo.push_back(std::move(before));
                if (expected_undo.size() > HmiProjectModel::kMaxUndoSteps) expected_undo.erase(expected_undo.begin());
                expected_redo.clear();
            }
        } else if (operation < 8) {
            ProjectSnapshot current = hmi->CaptureSnapshot();
            const bool undone = hmi->Undo();
            ASSERT_EQ(undone, !expected_undo.empty()) << "step " << step;
            if (undone) {
                ++undos;
                ASSERT_TRUE(hmi->CaptureSnapshot() == expected_undo.back())
                    << "undo gives the step back, step " << step;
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
                ASSERT_TRUE(hmi->CaptureSnapshot() == expected_redo.back())
                    << "redo gives the step back, step " << step;
                expected_redo.pop_back();
                expected_undo.push_back(std::move(current));
            }
        }

        ASSERT_EQ(hmi->undo_stack.size(), expected_undo.size()) << "step " << step;
        ASSERT_EQ(hmi->redo_stack.size(), expected_redo.size()) << "step " << step;
        ASSERT_LE(hmi->undo_stack.size() + hmi->redo_stack.size(), HmiProjectModel::kMaxUndoSteps) << "step " << step;
        const std::vector<int> counters = IdCounters(*hmi);
        for (std::size_t c = 0; c < counters.size(); ++c) {
            ASSERT_GE(counters[c], last_counters[c]) << "counter " << c << " lowered at step " << step;
        }
        last_counters = counters;
        ExpectIdsUniqueAndBelow(hmi->widgets, hmi->next_widget_id, step);
        ExpectIdsUniqueAndBelow(hmi->recipes, hmi->next_recipe_id, step);
        ExpectIdsUniqueAndBelow(hmi->restricted_macros, hmi->next_restricted_macro_id, step);
        ExpectIdsUniqueAndBelow(hmi->visual_masters, hmi->next_visual_master_id, step);
        if (testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(commits, 1000);
    EXPECT_GT(undos, 500);
    EXPECT_GT(redos, 300);
}
