/*
 * Fills a model, then checks that a snapshot moved out of it equals one copied from it, and that
 * applying the moved one to a new model gives the same content again.
 */
#include <gtest/gtest.h>

#include "model/project/project_model_test_support.h"

namespace {

template <typename Record>
void AddRecord(RecordList<Record>& records, int id) {
    Record record;
    record.id = id;
    records.push_back(record);
}

// A model whose every snapshot member differs from a new model's.
void FillEverySnapshotMember(HmiProjectModel& model) {
    // The long name outgrows a string's inline buffer, so its text is on the heap and a move hands
    // over the pointer.
    HmiWidget widget;
    widget.id = 7;
    widget.name = "a widget with a name longer than a short string";
    model.widgets.push_back(widget);
    AddRecord(model.pages, 3);
    AddRecord(model.devices, 4);
    AddRecord(model.tags, 5);
    AddRecord(model.alarms, 6);
    AddRecord(model.recipes, 8);
    AddRecord(model.visual_masters, 9);
    AddRecord(model.restricted_macros, 11);
    HmiLocalizedText text;
    text.id = 10;
    text.key = "key";
    model.localized_texts.push_back(text);
    model.favorite_colors = {0xff112233u};
    model.text_library = {"text"};
    model.bound_vision_project = "vision";
    model.trend.tags = {5};
    model.runtime_language = 1;
}

// Taking a snapshot moves out every member a captured one copies; applying it moves them in.
TEST(TakeSnapshot, HoldsWhatACaptureHoldsAndAppliesLikeIt) {
    auto source = MakeModel();
    FillEverySnapshotMember(*source);
    // The copy must come first, since taking the snapshot empties the source.
    const ProjectSnapshot captured = source->CaptureSnapshot();
    // Without this, two empty snapshots would also pass as equal.
    ASSERT_FALSE(captured == MakeModel()->CaptureSnapshot());

    ProjectSnapshot taken = source->TakeSnapshot();
    EXPECT_TRUE(taken == captured);

    auto target = MakeModel();
    target->ApplySnapshot(std::move(taken));
    EXPECT_TRUE(target->CaptureSnapshot() == captured);
}

}  // namespace
