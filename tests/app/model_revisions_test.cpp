/*
 * Checks which parts of a project model count as changed after edits, undo, redo, runtime data and
 * operations on the whole project. Apart from the last test, which compares two models directly,
 * the tests copy the revisions, act on the model and let Moved turn the difference into a mask to
 * compare with the expected one. Where a project is filled first, the copy is taken after the
 * filling, because the filling itself is an edit and would otherwise count as movement.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/project_io/project_io_test_support.h"
#include "app_test_support.h"
#include "comm/io_records.h"

namespace {

// The collections whose revision differs between two readings.
CollectionMask Moved(const ModelRevisions& before, const ModelRevisions& after) {
    // Tests for inequality only, so the direction or size of a step does not matter. A result of 0
    // means nothing moved.
    CollectionMask moved = 0;
    for (std::size_t i = 0; i < kRecordCollectionCount; ++i) {
        const auto collection = static_cast<RecordCollection>(i);
        if (before[collection] != after[collection]) moved |= MaskOf(collection);
    }
    return moved;
}

CollectionMask Only(RecordCollection collection) { return MaskOf(collection); }

// A project with one record in every collection, so each change below edits an existing one.
void FillProject(RuntimeHmi& hmi) {
    // Pages get no record here: EditCases writes to pages[0], so the model from MakeHmi has to
    // bring a page already. Committing the filling on its own keeps it apart from the edit under
    // test, so a single Undo takes back that edit and not the records.
    hmi.BeginEdit();
    hmi.devices.emplace_back();
    HmiTag tag;
    tag.source = kHmiSourceDevice;
    // Matches the device id that the reading in RuntimeFieldsMoveNoRevision carries.
    tag.device_id = 1;
    hmi.tags.push_back(tag);
    hmi.widgets.emplace_back();
    hmi.alarms.emplace_back();
    hmi.recipes.emplace_back();
    hmi.restricted_macros.emplace_back();
    hmi.visual_masters.emplace_back();
    hmi.localized_texts.emplace_back();
    // A fatal assertion in a helper returns from the helper only, so after a failed commit the
    // calling test is marked as failed but still runs on.
    ASSERT_TRUE(hmi.CommitEdit());
}

// One row of the edit table. The mask in moves is compared for equality, so an extra collection
// that moves fails the row just as a missing one does; name tells the rows apart in failure
// output.
struct EditCase {
    const char* name;
    std::function<void(RuntimeHmi&)> change;
    CollectionMask moves;
};

std::vector<EditCase> EditCases() {
    // Each change has to differ from the filled value, since a commit that finds nothing to store
    // returns false and would end the test. Rows can share a bit: localized_texts and text_library
    // both count as Texts, while colours, trend, vision binding and language count as
    // Configuration. The last row edits two collections in one transaction and expects both bits.
    return {
        {"device", [](RuntimeHmi& h) { h.devices[0].host = "10.0.0.9"; }, Only(RecordCollection::Devices)},
        {"tag", [](RuntimeHmi& h) { h.tags[0].address = "D9"; }, Only(RecordCollection::Tags)},
        {"page", [](RuntimeHmi& h) { h.pages[0].name = "总览"; }, Only(RecordCollection::Pages)},
        {"widget", [](RuntimeHmi& h) { h.widgets[0].x += 1; }, Only(RecordCollection::Widgets)},
        {"alarm rule", [](RuntimeHmi& h) { h.alarms[0].content = "高温"; }, Only(RecordCollection::AlarmRules)},
        {"recipe", [](RuntimeHmi& h) { h.recipes[0].name = "A"; }, Only(RecordCollection::Recipes)},
        {"macro", [](RuntimeHmi& h) { h.restricted_macros[0].name = "M"; }, Only(RecordCollection::Macros)},
        {"visual master", [](RuntimeHmi& h) { h.visual_masters[0].name = "V"; }, Only(RecordCollection::VisualMasters)},
        {"localized text", [](RuntimeHmi& h) { h.localized_texts[0].english = "Start"; },
         Only(RecordCollection::Texts)},
        {"text library", [](RuntimeHmi& h) { h.text_library.push_back("启动"); }, Only(RecordCollection::Texts)},
        {"favorite colour", [](RuntimeHmi& h) { h.favorite_colors[0] = 0xff123456u; },
         Only(RecordCollection::Configuration)},
        {"trend", [](RuntimeHmi& h) { h.trend.interval_ms = 2000; }, Only(RecordCollection::Configuration)},
        {"vision binding", [](RuntimeHmi& h) { h.bound_vision_project = "line"; },
         Only(RecordCollection::Configuration)},
        {"language", [](RuntimeHmi& h) { h.runtime_language = 1; }, Only(RecordCollection::Configuration)},
        {"widget and tag",
         [](RuntimeHmi& h) {
             h.widgets[0].y += 1;
             h.tags[0].name = "温度";
         },
         Only(RecordCollection::Widgets) | Only(RecordCollection::Tags)},
    };
}

}  // namespace

// Every row gets a fresh model, so no row sees the edits or undo history of another.
TEST(ModelRevisions, CommitUndoAndRedoMoveOnlyTheChangedCollections) {
    for (const EditCase& c : EditCases()) {
        auto hmi = MakeHmi();
        FillProject(*hmi);

        ModelRevisions before = hmi->Revisions();
        hmi->BeginEdit();
        c.change(*hmi);
        ASSERT_TRUE(hmi->CommitEdit()) << c.name;
        EXPECT_EQ(Moved(before, hmi->Revisions()), c.moves) << c.name << " commit";

        // Read again before each step, so that undo and redo are measured on their own and have to
        // move the revisions themselves, not just inherit the movement of the commit.
        before = hmi->Revisions();
        ASSERT_TRUE(hmi->Undo()) << c.name;
        EXPECT_EQ(Moved(before, hmi->Revisions()), c.moves) << c.name << " undo";

        before = hmi->Revisions();
        ASSERT_TRUE(hmi->Redo()) << c.name;
        EXPECT_EQ(Moved(before, hmi->Revisions()), c.moves) << c.name << " redo";
    }
}

TEST(ModelRevisions, RuntimeFieldsMoveNoRevision) {
    auto hmi = MakeHmi();
    FillProject(*hmi);
    const ModelRevisions before = hmi->Revisions();

    // Inside an edit transaction, as when a run changes statuses while the editor is open.
    hmi->BeginEdit();
    hmi->tags[0].value = 42;
    hmi->tags[0].status = "读取超时";
    hmi->devices[0].online = true;
    hmi->devices[0].status_text = "在线";
    hmi->widgets[0].feedback_text = "已写入";
    hmi->alarms[0].active = true;
    // The transaction holds nothing but runtime fields, so the commit reports that there was no
    // edit.
    EXPECT_FALSE(hmi->CommitEdit());

    // A drained reading and a write completion, as the runtime tick applies them.
    hmi::IoResults results;
    hmi::TagReading reading;
    reading.device_id = 1;
    reading.tag_id = hmi->tags[0].id;
    reading.value = 7;
    reading.time = 1;
    results.readings.push_back(reading);
    hmi->ApplyIoResults(results);
    // Proves the reading reached the tag, replacing the 42 set above. Without this, unchanged
    // revisions could simply mean that the reading was dropped.
    EXPECT_EQ(hmi->tags[0].value, 7);

    EXPECT_EQ(Moved(before, hmi->Revisions()), 0u);
}

TEST(ModelRevisions, ProjectOperationsMoveWhatTheyReplace) {
    ScratchFolder folder;
    auto hmi = MakeHmi();
    FillProject(*hmi);
    ModelRevisions before = hmi->Revisions();

    // A snapshot that differs in its tags only.
    ProjectSnapshot snapshot = hmi->CaptureSnapshot();
    snapshot.tags[0].address = "D77";
    // Applying a snapshot moves just the collections whose content differs, not all that it
    // carries.
    hmi->ApplySnapshot(snapshot);
    EXPECT_EQ(Moved(before, hmi->Revisions()), Only(RecordCollection::Tags));

    before = hmi->Revisions();
    hmi->NewProject();
    EXPECT_EQ(Moved(before, hmi->Revisions()), kAllCollections);

    auto sample = MakeHmi();
    sample->CreateSampleProject();
    // SaveTo returns an error text, and an empty one means success.
    ASSERT_EQ(SaveTo(*sample, folder / "sample.hmi"), "");
    before = hmi->Revisions();
    std::string error;
    ASSERT_TRUE(hmi->OpenProject(folder / "sample.hmi", error)) << error;
    const CollectionMask opened = Moved(before, hmi->Revisions());
    // Tests single bits instead of the whole mask, so other collections may move or stay without
    // failing the test.
    EXPECT_NE(opened & Only(RecordCollection::Tags), 0u);
    EXPECT_NE(opened & Only(RecordCollection::Widgets), 0u);
    EXPECT_NE(opened & Only(RecordCollection::Pages), 0u);

    before = hmi->Revisions();
    std::string message;
    ASSERT_TRUE(hmi->CreateProjectOnCanvas(1, 1280, 800, true, message)) << message;
    EXPECT_NE(Moved(before, hmi->Revisions()) & Only(RecordCollection::Widgets), 0u);
}

TEST(ModelRevisions, RuntimeLanguageActionMovesTheConfiguration) {
    auto hmi = MakeHmi();
    const ModelRevisions before = hmi->Revisions();
    HmiWidget language;
    language.id = 9;
    language.type = 4;
    language.click_action = 10;
    language.click_value = 1;
    // The widget is passed in directly and never added to the model, and no edit transaction is
    // open, so the moved revision can come only from the action.
    hmi->RunWidgetAction(language, false, false, true);
    // Checked first, so that a missing revision step cannot be mistaken for an action that did
    // nothing.
    ASSERT_EQ(hmi->runtime_language, 1);
    EXPECT_EQ(Moved(before, hmi->Revisions()), Only(RecordCollection::Configuration));
}

// Both models are alive at once and are compared collection by collection. If they shared a
// number, Moved would report that collection as unchanged between two different projects.
TEST(ModelRevisions, EveryModelStartsWithRevisionsNoOtherHas) {
    auto first = MakeHmi();
    auto second = MakeHmi();
    for (std::size_t i = 0; i < kRecordCollectionCount; ++i) {
        const auto collection = static_cast<RecordCollection>(i);
        EXPECT_NE(first->Revisions()[collection], second->Revisions()[collection]);
    }
}
