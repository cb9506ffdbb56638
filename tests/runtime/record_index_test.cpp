#include "runtime/record_index.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item {
    int id = 0;
    int mark = 0;
};

// Dense ids take the flat table, sparse and negative ones the hash map: both must answer alike,
// whichever id shows the list to be sparse.
TEST(RecordIndex, FindsTheFirstRecordOfAnIdWhetherIdsAreDenseOrSparse) {
    const std::vector<std::vector<Item>> cases = {
        {{1, 10}, {2, 20}, {3, 30}, {2, 21}},
        {{1000000, 10}, {7, 20}, {123456, 30}, {7, 21}},
        {{-5, 10}, {2, 20}, {0, 30}, {2, 21}},
        // Dense, but past the table first made for a list of this length.
        {{3, 10}, {40, 20}, {1, 30}, {40, 21}},
        // Dense ids until a sparse one comes after a repeated id.
        {{1, 10}, {2, 20}, {2, 21}, {1000000, 30}},
    };
    for (std::vector<Item> items : cases) {
        hmi::RecordIndex index;
        for (const Item& item : items) {
            const Item* found = index.Find(items, item.id);
            ASSERT_NE(found, nullptr) << item.id;
            EXPECT_EQ(found->mark % 10, 0) << "first record of id " << item.id;
        }
        EXPECT_TRUE(index.HasDuplicates());
        EXPECT_EQ(index.Find(items, 424242), nullptr);
        EXPECT_EQ(index.Find(items, -1), nullptr);
    }
}

TEST(RecordIndex, FollowsIdsChangedInPlaceAndListsThatGrow) {
    std::vector<Item> items = {{1, 10}, {2, 20}, {3, 30}};
    hmi::RecordIndex index;
    ASSERT_NE(index.Find(items, 2), nullptr);
    items[1].id = 9;
    EXPECT_EQ(index.Find(items, 2), nullptr);
    index.AllowRebuild();
    ASSERT_NE(index.Find(items, 9), nullptr);
    EXPECT_EQ(index.Find(items, 9)->mark, 20);
    items.reserve(100);
    items.push_back({5000000, 40});
    ASSERT_NE(index.Find(items, 5000000), nullptr);
    EXPECT_EQ(index.Find(items, 5000000)->mark, 40);
    EXPECT_EQ(index.Find(items, 3)->mark, 30);
}

}  // namespace
