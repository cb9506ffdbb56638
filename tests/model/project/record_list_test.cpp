/*
 * Checks which blocks of a RecordList are marked as touched by each kind of write, and that the
 * model's edit transactions stay correct when they rely on those marks. The first test works on a
 * plain list of ints; the others go through BeginEdit, CommitEdit and Undo on a model. A missed
 * mark would hide a change from commit, while a needless one costs extra comparison.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/project/record_list.h"
#include "project_model_test_support.h"

namespace {

constexpr std::size_t kBlock = RecordList<int>::kBlockSize;

// Each value equals its index, so a predicate on the value also picks a known position. The marks
// left by push_back are cleared, or every block would already count as touched.
RecordList<int> Numbers(std::size_t count) {
    RecordList<int> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(static_cast<int>(i));
    list.ClearTouched();
    return list;
}

std::vector<std::size_t> TouchedBlocks(const RecordList<int>& list) {
    std::vector<std::size_t> blocks;
    // The callback receives the index of a block's first item; dividing by the block size turns it
    // into a block number.
    list.ForEachTouchedBlock([&](std::size_t first, std::size_t) { blocks.push_back(first / kBlock); });
    return blocks;
}

}  // namespace

TEST(RecordList, MarksOnlyWhatEachWriteMayChange) {
    struct Case {
        const char* name;
        std::function<void(RecordList<int>&)> write;
        std::vector<std::size_t> touched;
    };
    // The positions suit 32 items to a block: 40 falls in block 1 and 70 in block 2. The list
    // fills three blocks, so an append opens block 3. Erasing at 40 shifts everything behind it
    // and marks blocks 1 and 2, while inserting at 1 shifts all blocks and spills one item into a
    // fourth.
    const std::vector<Case> cases = {
        {"const reads",
         [](RecordList<int>& l) {
             // as_const selects the read-only overloads; the plain l[70] in the next case marks
             // its block even before anything is assigned.
             int sum = std::as_const(l)[70];
             for (const int v : l) sum += v;
             if (std::as_const(l).FindIf([](int v) { return v == 5; }) != nullptr) ++sum;
             EXPECT_GT(sum, 0);
         },
         {}},
        {"index", [](RecordList<int>& l) { l[70] = 1; }, {2}},
        {"find", [](RecordList<int>& l) { *l.FindIf([](int v) { return v == 40; }) = 0; }, {1}},
        {"update if",
         [](RecordList<int>& l) { l.UpdateIf([](int v) { return v % 64 == 0; }, [](int& v) { ++v; }); },
         {0, 2}},
        {"append", [](RecordList<int>& l) { l.push_back(7); }, {3}},
        {"erase", [](RecordList<int>& l) { l.erase(l.begin() + 40); }, {1, 2}},
        {"erase if none", [](RecordList<int>& l) { l.EraseIf([](int v) { return v < 0; }); }, {}},
        {"erase if", [](RecordList<int>& l) { l.EraseIf([](int v) { return v == 70; }); }, {2}},
        {"insert", [](RecordList<int>& l) { l.insert(l.begin() + 1, 9); }, {0, 1, 2, 3}},
        {"whole", [](RecordList<int>& l) { l.MutableAll(); }, {0, 1, 2}},
        {"assign",
         [](RecordList<int>& l) {
             l = std::vector<int>{1, 2};
         },
         {0}},
    };
    for (const Case& c : cases) {
        RecordList<int> list = Numbers(3 * kBlock);
        list.ClearTouched();
        c.write(list);
        EXPECT_EQ(TouchedBlocks(list), c.touched) << c.name;
    }
}

// A commit leaves the touched marks in place: a block it took from the transaction's copy
// because only runtime fields differed must still reach the next shared copy, or an undo would
// bring old statuses back.
TEST(RecordList, RuntimeFieldsChangedInACommittedStepSurviveTheUndo) {
    auto model = MakeModel();
    model->BeginEdit();
    for (int id = 1; id <= 3; ++id) {
        HmiTag tag;
        tag.id = id;
        model->tags.push_back(tag);
    }
    model->widgets.emplace_back();
    ASSERT_TRUE(model->CommitEdit());

    const float x = model->widgets[0].x;
    model->BeginEdit();
    // The move gives this step a real edit to undo; the tag's value and status are runtime fields
    // and must outlive that undo.
    model->widgets[0].x += 5;
    model->tags[1].value = 42;
    model->tags[1].status = "在线";
    ASSERT_TRUE(model->CommitEdit());

    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(model->widgets[0].x, x);
    EXPECT_EQ(model->tags[1].value, 42);
    EXPECT_EQ(model->tags[1].status, "在线");
}

// Only touched blocks are compared, so a commit still finds a change far from the first block
// and a non-finite value typed into it.
TEST(RecordList, CommitFindsAndRepairsChangesInTouchedBlocksOnly) {
    auto model = MakeModel();
    model->BeginEdit();
    for (int id = 1; id <= 200; ++id) {
        HmiWidget widget;
        widget.id = id;
        widget.x = 3.0f;
        model->widgets.push_back(widget);
    }
    ASSERT_TRUE(model->CommitEdit());

    const float y = model->widgets[151].y;
    model->BeginEdit();
    // Shares a block with widget 151 when blocks hold 32 items (128 to 159). The NaN is replaced
    // by the 3.0 from before the edit, while the valid move next to it is kept.
    model->widgets[150].x = std::numeric_limits<float>::quiet_NaN();
    model->widgets[151].y = y + 8.0f;
    ASSERT_TRUE(model->CommitEdit());
    EXPECT_EQ(model->widgets[150].x, 3.0f);
    EXPECT_EQ(model->widgets[151].y, y + 8.0f);
    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(model->widgets[151].y, y);
}
