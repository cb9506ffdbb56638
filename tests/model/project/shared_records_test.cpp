/*
 * Builds lists with Share against an earlier list and compares the addresses of their elements,
 * because equal values alone would not show whether a block was shared or copied. The lists build
 * on one another, so the order of the steps matters. The second test shows that the caller's
 * comparison, not the values, settles what is shared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/project/shared_records.h"

namespace {

std::vector<int> Numbers(int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(i);
    return numbers;
}

}  // namespace

TEST(SharedRecords, SharesUnchangedBlocksAndCopiesChangedOnes) {
    constexpr int kBlock = static_cast<int>(SharedRecords<int>::kBlockSize);
    // Three full blocks and a last one of five records, so back() checks a partly filled block.
    std::vector<int> live = Numbers(3 * kBlock + 5);
    SharedRecords<int> first;
    EXPECT_TRUE(first.Share(live, SharedRecords<int>(), std::equal_to<>()));
    EXPECT_EQ(first.ToVector(), live);

    SharedRecords<int> same;
    // False means nothing differs from the older list.
    EXPECT_FALSE(same.Share(live, first, std::equal_to<>()));
    EXPECT_EQ(&same[0], &first[0]);
    EXPECT_EQ(&same.back(), &first.back());

    // The second record of the second block, so an unchanged block lies on either side of it.
    live[kBlock + 1] = -1;
    SharedRecords<int> edited;
    EXPECT_TRUE(edited.Share(live, first, std::equal_to<>()));
    EXPECT_EQ(&edited[0], &first[0]) << "the block before the change is shared";
    EXPECT_NE(&edited[kBlock], &first[kBlock]) << "the changed block is a copy";
    EXPECT_EQ(&edited[2 * kBlock], &first[2 * kBlock]) << "the block after it is shared";
    EXPECT_EQ(first[kBlock + 1], kBlock + 1) << "the older list keeps its records";
    EXPECT_EQ(edited.ToVector(), live);

    live.pop_back();
    SharedRecords<int> shorter;
    EXPECT_TRUE(shorter.Share(live, edited, std::equal_to<>()));
    EXPECT_EQ(shorter.size(), live.size());
    EXPECT_EQ(&shorter[0], &edited[0]);
    EXPECT_EQ(std::vector<int>(shorter.begin(), shorter.end()), live);

    SharedRecords<int> empty;
    // Dropping to no records counts as a change although nothing is left to compare.
    EXPECT_TRUE(empty.Share({}, shorter, std::equal_to<>()));
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.begin(), empty.end());
}

TEST(SharedRecords, TheComparisonDecidesWhatCountsAsChanged) {
    const std::vector<std::string> before{"a", "b"};
    SharedRecords<std::string> shared;
    shared.Share(before, SharedRecords<std::string>(), std::equal_to<>());
    const auto same_length = [](const std::string& a, const std::string& b) { return a.size() == b.size(); };
    SharedRecords<std::string> again;
    EXPECT_FALSE(again.Share({"x", "y"}, shared, same_length));
    EXPECT_EQ(again[0], "a") << "a block the comparison calls equal is taken as it was";
}
