/*
 * Checks the texts made from the action trace and the limits on its size. AppendTraceEntry adds at
 * the back and drops from the front, so the deque runs from oldest to newest; the report keeps
 * that order and the clipboard text reverses it. Source names are shortened on whole UTF-8
 * characters to make room for the operator.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/action_trace.h"
#include "runtime/utf8_cut.h"

namespace {

TEST(ActionTrace, KeepsTheNewest200) {
    std::deque<HmiActionTraceEntry> trace;
    for (int i = 1; i <= 201; ++i) {
        HmiActionTraceEntry entry;
        entry.text = std::to_string(i);
        hmi::AppendTraceEntry(trace, entry);
    }
    ASSERT_EQ(trace.size(), 200u);
    EXPECT_EQ(trace.front().text, "2");
    EXPECT_EQ(trace.back().text, "201");
}

TEST(ActionTrace, OperatorSuffixFitsIn256BytesAtAWholeCharacter) {
    const std::string ascii(300, 's');
    // With no operator there is no suffix and no cut, even at 300 bytes.
    EXPECT_EQ(hmi::TraceSource(ascii, ""), ascii);
    const std::string with_admin = hmi::TraceSource(ascii, "admin");
    EXPECT_EQ(with_admin.size(), 256u);
    EXPECT_EQ(with_admin, std::string(237, 's') + " · 操作者 admin");

    // 100 three-byte characters: 237 bytes would split the 80th.
    std::string chinese;
    for (int i = 0; i < 100; ++i) chinese += "阀";
    const std::string cut = hmi::TraceSource(chinese, "admin");
    // The 19-byte suffix leaves 237 bytes, which hold 79 characters of three bytes.
    EXPECT_EQ(cut.size(), 79u * 3 + 19);
    EXPECT_EQ(cut.substr(0, 79 * 3), hmi::CutUtf8(chinese, 237));
    // The suffix is never shortened: here it is 14 + 300 bytes, beyond 256 by itself.
    EXPECT_EQ(hmi::TraceSource("x", std::string(300, 'u')), " · 操作者 " + std::string(300, 'u'))
        << "a suffix longer than the room leaves no source";
}

TEST(ActionTrace, CutUtf8NeverSplitsACharacter) {
    // The text is 3 + 3 + 1 bytes long. A limit inside a character falls back to that character's
    // start, so 5 gives 3 bytes and 2 gives none.
    EXPECT_EQ(hmi::CutUtf8("阀门A", 2), "");
    EXPECT_EQ(hmi::CutUtf8("阀门A", 3), "阀");
    EXPECT_EQ(hmi::CutUtf8("阀门A", 5), "阀");
    EXPECT_EQ(hmi::CutUtf8("阀门A", 6), "阀门");
    EXPECT_EQ(hmi::CutUtf8("阀门A", 100), "阀门A");
    EXPECT_EQ(hmi::CutUtf8("a\xF0\x9F\x94\xA7", 4), "a");
}

TEST(ActionTrace, ReportOfAnEmptySession) {
    const std::string report = hmi::ActionTraceReport({}, "2026-12-12 08:00:00");
    // The byte order mark lets spreadsheet programs recognise UTF-8. Rows end in CRLF, and an
    // empty trace still gets a result row.
    const std::string expected =
        "\xEF\xBB\xBF时间,会话计时毫秒,级别,来源,说明\r\n"
        "\"\",\"\",\"\",\"报告类型\",\"HMI动作追踪\"\r\n"
        "\"2026-12-12 08:00:00\",\"\",\"\",\"导出时间\",\"\"\r\n"
        "\"\",\"0\",\"信息\",\"检查结果\",\"本次会话尚无动作记录\"\r\n";
    EXPECT_EQ(report, expected);
}

TEST(ActionTrace, ReportRowsAreOldestFirstAndDefused) {
    std::deque<HmiActionTraceEntry> trace;
    hmi::AppendTraceEntry(trace, {5, "t1", "控件 #3", "=SUM(A1)", 2});
    hmi::AppendTraceEntry(trace, {9, "t2", "用户与权限", "say \"hi\"", 0});
    const std::string report = hmi::ActionTraceReport(trace, "now");
    // A text starting with an equals sign gets an apostrophe in front, so a spreadsheet shows it
    // instead of calculating it. Quotes inside a field are doubled.
    EXPECT_NE(report.find("\"t1\",\"5\",\"错误\",\"控件 "
                          "#3\",\"'=SUM(A1)\"\r\n\"t2\",\"9\",\"信息\",\"用户与权限\",\"say \"\"hi\"\"\"\r\n"),
              std::string::npos);
    EXPECT_EQ(report.find("本次会话尚无动作记录"), std::string::npos);
}

TEST(ActionTrace, ClipboardIsNewestFirstAndFiltered) {
    std::deque<HmiActionTraceEntry> trace;
    hmi::AppendTraceEntry(trace, {1, "t1", "a", "one", 0});
    hmi::AppendTraceEntry(trace, {2, "t2", "b", "two", 1});
    const std::string all = hmi::ActionTraceClipboard(trace, 0);
    EXPECT_NE(all.find("t2 / b：two\nt1 / a：one\n"), std::string::npos);
    // Filter 0 lists both entries, and filter 2 finds the one of level 1. Filter 3 matches neither
    // level 0 nor level 1, so the placeholder line appears.
    const std::string errors = hmi::ActionTraceClipboard(trace, 3);
    EXPECT_NE(errors.find("\n没有符合筛选条件的动作\n"), std::string::npos);
    EXPECT_EQ(errors.find("one"), std::string::npos);
    EXPECT_NE(hmi::ActionTraceClipboard(trace, 2).find("two"), std::string::npos);
}

}  // namespace
