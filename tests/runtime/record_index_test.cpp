#include "runtime/record_index.h"

#include <gtest/gtest.h>

#include <cstdint>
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
            const Item* found = index.Find(items, item.id, 1);
            ASSERT_NE(found, nullptr) << item.id;
            EXPECT_EQ(found->mark % 10, 0) << "first record of id " << item.id;
        }
        EXPECT_TRUE(index.HasDuplicates());
        EXPECT_EQ(index.Find(items, 424242, 1), nullptr);
        EXPECT_EQ(index.Find(items, -1, 1), nullptr);
    }
}

// An id changed in place is followed at the list's next revision, and a list that grows past its
// storage and its dense ids is followed whatever its revision.
TEST(RecordIndex, FollowsIdsChangedInPlaceAndListsThatGrow) {
    std::vector<Item> items = {{1, 10}, {2, 20}, {3, 30}};
    std::uint64_t revision = 1;
    hmi::RecordIndex index;
    ASSERT_NE(index.Find(items, 2, revision), nullptr);
    items[1].id = 9;
    ++revision;
    EXPECT_EQ(index.Find(items, 2, revision), nullptr);
    ASSERT_NE(index.Find(items, 9, revision), nullptr);
    EXPECT_EQ(index.Find(items, 9, revision)->mark, 20);
    items.reserve(100);
    items.push_back({5000000, 40});
    ASSERT_NE(index.Find(items, 5000000, revision), nullptr);
    EXPECT_EQ(index.Find(items, 5000000, revision)->mark, 40);
    EXPECT_EQ(index.Find(items, 3, revision)->mark, 30);
}

// Following the list's revision, the index rebuilds where the list moved, changed size or took a
// new revision, and nowhere else: a miss in an unchanged list builds nothing.
TEST(RecordIndex, FollowingTheRevisionRebuildsOnlyForAChangedList) {
    struct Case {
        const char* change;
        bool rebuilds;
        void (*apply)(std::vector<Item>&, std::uint64_t&);
    };
    const Case cases[] = {
        {"nothing", false, [](std::vector<Item>&, std::uint64_t&) {}},
        {"value in place", false, [](std::vector<Item>& items, std::uint64_t&) { items[0].mark = 11; }},
        {"id in place, new revision", true,
         [](std::vector<Item>& items, std::uint64_t& revision) {
             items[1].id = 9;
             ++revision;
         }},
        {"grown", true,
         [](std::vector<Item>& items, std::uint64_t&) {
             items.push_back({4, 40});
         }},
        {"moved", true, [](std::vector<Item>& items, std::uint64_t&) { items = std::vector<Item>(items); }},
    };
    for (const Case& c : cases) {
        std::vector<Item> items = {{1, 10}, {2, 20}, {3, 30}};
        items.reserve(8);
        std::uint64_t revision = 7;
        hmi::RecordIndex index;
        index.KeepCurrent(items, revision);
        const std::uint64_t built = index.Rebuilds();
        c.apply(items, revision);
        for (const Item& item : items) {
            const Item* found = index.Find(items, item.id, revision);
            ASSERT_NE(found, nullptr) << c.change;
            EXPECT_EQ(found->mark / 10, item.mark / 10) << c.change;
        }
        EXPECT_EQ(index.Find(items, 424242, revision), nullptr) << c.change;
        EXPECT_EQ(index.Rebuilds() - built, c.rebuilds ? 1u : 0u) << c.change;
    }
}

}  // namespace
