/*
 * Checks how history version names are formatted, parsed and ordered. A name holds the local time
 * down to the millisecond and a counter, and order is decided on the parsed keys, not on the text.
 */
#include "model/storage/history_version_name.h"

#include <gtest/gtest.h>

namespace {

TEST(HistoryVersionName, FormatsLocalTimeAndCounter) {
    // Time fields are padded to a fixed width, so 3 becomes 03 and 45 becomes 045, while the
    // counter is written without padding.
    EXPECT_EQ(FormatHistoryVersionName({2026, 3, 1, 8, 15, 2, 45}, 0), "v-20260301-081502-045-0");
    EXPECT_EQ(FormatHistoryVersionName({2026, 12, 31, 23, 59, 59, 999}, 4294967295u),
              "v-20261231-235959-999-4294967295");
}

TEST(HistoryVersionName, SuccessiveNamesDifferInTheCounter) {
    const auto first = ParseHistoryVersionName(NextHistoryVersionName());
    const auto second = ParseHistoryVersionName(NextHistoryVersionName());
    const auto third = ParseHistoryVersionName(NextHistoryVersionName());
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(second->counter, first->counter + 1);
    EXPECT_EQ(third->counter, first->counter + 2);
    EXPECT_LT(*first, *second);
    EXPECT_LT(*second, *third);
}

TEST(HistoryVersionName, OnlyTheExactPatternIsAVersion) {
    struct Case {
        const char* name;
        bool version;
    };
    // The counter ends at 4294967295, the largest 32-bit value, so one more is refused. A leading
    // zero is refused too, so 1 and 01 cannot both name the same version.
    const Case cases[] = {
        {"v-20260301-081502-045-0", true},
        {"v-20260301-081502-045-4294967295", true},
        {"v-20260301-081502-045-4294967296", false},
        {"v-20260301-081502-045-01", false},
        {"v-20260301-081502-045-", false},
        {"v-20260301-081502-45-0", false},
        {"v-2026030a-081502-045-0", false},
        {"v-20260301-081502-045-0.tmp", false},
        {".v-20260301-081502-045-0.tmp", false},
        {"v-notes", false},
        {"v-", false},
        {"notes", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseHistoryVersionName(c.name).has_value(), c.version) << c.name;
    }
}

TEST(HistoryVersionName, TenthVersionOfAMillisecondSortsAfterTheNinth) {
    const auto ninth = ParseHistoryVersionName("v-20260301-081502-045-9");
    const auto tenth = ParseHistoryVersionName("v-20260301-081502-045-10");
    const auto next_ms = ParseHistoryVersionName("v-20260301-081502-046-0");
    ASSERT_TRUE(ninth && tenth && next_ms);
    // As text, the name ending in 10 would sort before the one ending in 9.
    EXPECT_LT(*ninth, *tenth);
    // The time outranks the counter: counter 0 of millisecond 046 comes after counter 10 of 045.
    EXPECT_LT(*tenth, *next_ms);
}

}  // namespace
