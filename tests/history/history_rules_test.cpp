/*
 * Checks the small pure rules the history stores build on, with tables of inputs and expected
 * results: which date and time texts are valid, how a text becomes a CSV cell, and where a
 * project's database lies.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "history/history_csv_cell.h"
#include "history/history_database_path.h"
#include "history/history_date.h"

namespace {

TEST(ParseHistoryDate, AcceptsRealCalendarDaysFrom1970Only) {
    struct Case {
        const char* text;
        bool valid;
    };
    // An empty text is valid and stands for no bound. The shape is strict too: fixed two-digit
    // fields, dashes, and nothing after the day.
    const Case cases[] = {
        {"", true},
        {"2024-02-29", true},
        {"2000-02-29", true},
        {"1970-01-01", true},
        {"2023-02-29", false},
        {"1900-02-29", false},
        {"1969-12-31", false},
        {"2024-1-05", false},
        {"2024-04-31", false},
        {"2024-13-01", false},
        {"2024-00-10", false},
        {"2024/01/05", false},
        {"2024-01-05 10:00:00", false},
        {"2024-01-0a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hmi::ParseHistoryDate(c.text), c.valid) << c.text;
    }
}

TEST(ParseHistoryDate, TimeTextChecksOnlyTheDate) {
    // The clock digits are not range-checked, but the seconds must be present.
    EXPECT_TRUE(hmi::IsHistoryTimeText("2024-01-01 25:99:99"));
    EXPECT_FALSE(hmi::IsHistoryTimeText("2024-13-01 10:00:00"));
    EXPECT_FALSE(hmi::IsHistoryTimeText("2024-01-01 10:00"));
}

TEST(HistoryCsvCell, QuotesEveryTextAndGuardsFormulaStarts) {
    struct Case {
        std::string text;
        std::string cell;
    };
    // An apostrophe goes in front when the first character is one a spreadsheet may read as a
    // formula start. Only that position counts, so " =1" stays as it is. Inner quotes are doubled.
    const Case cases[] = {
        {"", "\"\""},        {"-5", "\"'-5\""},          {"=SUM(A1)", "\"'=SUM(A1)\""},
        {"+1", "\"'+1\""},   {"@x", "\"'@x\""},          {"\tx", "\"'\tx\""},
        {"\nx", "\"'\nx\""}, {"a,b", "\"a,b\""},         {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {" =1", "\" =1\""},  {"温度=高", "\"温度=高\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hmi::HistoryCsvCell(c.text), c.cell) << c.text;
    }
}

TEST(HistoryDatabasePath, UsesTheWholeProjectFileNameBesideTheProject) {
    EXPECT_EQ(hmi::HistoryDatabasePath("/lines/line1.hmi", "alarm_history"),
              std::filesystem::path("/lines/alarm_history/line1.hmi.sqlite"));
    // The dot segments are resolved from the text alone, as these folders need not exist.
    EXPECT_EQ(hmi::HistoryDatabasePath("/lines/./old/../line1.hmi", "trend_history"),
              std::filesystem::path("/lines/trend_history/line1.hmi.sqlite"));
    EXPECT_EQ(hmi::HistoryDatabasePath("rel/p.hmi", "action_history"),
              std::filesystem::current_path() / "rel/action_history/p.hmi.sqlite");
    // No project path gives no database path, not a file in the current folder.
    EXPECT_TRUE(hmi::HistoryDatabasePath({}, "alarm_history").empty());
}

}  // namespace
