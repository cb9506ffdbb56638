#include <gtest/gtest.h>

#include "model/project/project_model_test_support.h"

namespace {

// A project large enough to fill several blocks of every list.
std::unique_ptr<TestProjectModel> ProjectWithManyRecords() {
    auto hmi = MakeModel();
    for (int i = 1; i <= 200; ++i) {
        HmiTag tag;
        tag.id = i;
        tag.name = "变量" + std::to_string(i);
        hmi->tags.push_back(tag);
        HmiWidget widget;
        widget.id = i;
        widget.tag_id = i;
        hmi->widgets.push_back(widget);
    }
    return hmi;
}

void MoveFirstWidget(HmiProjectModel& hmi) {
    hmi.BeginEdit();
    hmi.widgets[0].x += 10;
    ASSERT_TRUE(hmi.CommitEdit());
}

}  // namespace

// Each step holds its own copy only of the block it changed; the rest is one set of records.
TEST(SharedHistory, StepsShareTheRecordsTheyDidNotChange) {
    auto hmi = ProjectWithManyRecords();
    const float start = hmi->widgets[0].x;
    MoveFirstWidget(*hmi);
    MoveFirstWidget(*hmi);
    ASSERT_EQ(hmi->undo_stack.size(), 2u);
    const SharedSnapshot older = hmi->undo_stack[0];
    const SharedSnapshot newer = hmi->undo_stack[1];
    EXPECT_EQ(older.widgets[0].x, start);
    EXPECT_EQ(newer.widgets[0].x, start + 10);
    EXPECT_NE(&older.widgets[0], &newer.widgets[0]);
    EXPECT_EQ(&older.widgets[199], &newer.widgets[199]);
    EXPECT_EQ(&older.tags[0], &newer.tags[0]);
    EXPECT_EQ(&older.tags[199], &newer.tags[199]);

    ASSERT_TRUE(hmi->Undo());
    ASSERT_TRUE(hmi->Undo());
    EXPECT_EQ(hmi->widgets[0].x, start);
    EXPECT_EQ(&hmi->redo_stack[0].tags[0], &older.tags[0]) << "the redo step shares them too";
    ASSERT_TRUE(hmi->Redo());
    ASSERT_TRUE(hmi->Redo());
    EXPECT_EQ(hmi->widgets[0].x, start + 20);
}

// A change made outside any transaction is part of the next step's starting point, so undoing
// that step keeps it, as it always did.
TEST(SharedHistory, ChangesBetweenTransactionsStayWhenTheNextStepIsUndone) {
    auto hmi = ProjectWithManyRecords();
    MoveFirstWidget(*hmi);
    hmi->widgets[0].name = "改名";
    hmi->tags[5].name = "直接修改";
    MoveFirstWidget(*hmi);
    ASSERT_TRUE(hmi->Undo());
    EXPECT_EQ(hmi->widgets[0].name, "改名");
    EXPECT_EQ(hmi->tags[5].name, "直接修改");
}
