// The check report's bytes against a golden file, read back by Python's own csv module.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "checks/check_report.h"
#include "checks/python_csv.h"
#include "support/file_text.h"
#include "support/scratch_folder.h"
#include "support/temp_folder.h"

namespace {

// Returns either the finished report or the text of the std::runtime_error thrown in its place, so
// one expression can test both an accepted and a refused count. The findings are identical and
// carry widget id 0, which leaves their second column empty.
std::string BuildOrMessage(std::size_t count) {
    try {
        return BuildCheckReport(std::vector<HmiCheckIssue>(count, HmiCheckIssue{0, "页面", "x", 0}), "t");
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

}  // namespace

TEST(CheckReport, MatchesTheGoldenBytesAndReadsBackAsTheFindings) {
    // Each finding covers one kind of cell. Widget id 0 becomes an empty cell, the second message
    // puts quotes, a comma and a CRLF inside one field, and the third has cells starting with "-"
    // or "=", which are expected back with an apostrophe in front.
    const std::vector<HmiCheckIssue> issues = {
        {0, "设备 #3", "存在PLC写入绑定", 1},
        {12, "读取", "地址 \"D100\", 超出范围\r\n第二行", 0},
        {-4, "=SUM(A1)", "-5", 0},
    };
    const std::string report = BuildCheckReport(issues, "2025-01-31 08:05:09");
    const std::filesystem::path golden =
        std::filesystem::path(RIDIDOD_SOURCE_DIR) / "tests/checks/golden/check_report.csv";
    EXPECT_EQ(report, ReadText(golden));

    TempFolder folder("rididod-report");
    // Binary mode keeps the CRLF bytes as they are on Windows too. The stream is a temporary, so
    // it is flushed and closed at the end of this statement, before Python opens the file.
    std::ofstream(folder.path() / "report.csv", std::ios::binary) << report;
    EXPECT_EQ(ParsedByPython(folder.path() / "report.csv"),
              "[\"序号\", \"控件编号\", \"范围\", \"说明\"]\n"
              "[\"\", \"\", \"报告类型\", \"VURER 离线检查快照；非实机认证\"]\n"
              "[\"\", \"\", \"导出时间\", \"2025-01-31 08:05:09\"]\n"
              "[\"1\", \"\", \"设备 #3\", \"存在PLC写入绑定\"]\n"
              "[\"2\", \"12\", \"读取\", \"地址 \\\"D100\\\", 超出范围\\r\\n第二行\"]\n"
              "[\"3\", \"'-4\", \"'=SUM(A1)\", \"'-5\"]\n");
}

TEST(CheckReport, WithoutFindingsSaysSoInItsFourthRow) {
    EXPECT_EQ(BuildCheckReport({}, "2025-01-31 08:05:09"),
              "\xEF\xBB\xBF\"序号\",\"控件编号\",\"范围\",\"说明\"\r\n"
              "\"\",\"\",\"报告类型\",\"VURER 离线检查快照；非实机认证\"\r\n"
              "\"\",\"\",\"导出时间\",\"2025-01-31 08:05:09\"\r\n"
              "\"0\",\"\",\"检查结果\",\"未发现已覆盖范围内的配置问题；不代表现场运行已验证\"\r\n");
}

TEST(CheckReport, AcceptsOneHundredThousandFindingsAndNoMore) {
    // Rows are numbered from 1, so a row numbered 100000 shows that the last finding was written.
    EXPECT_NE(BuildOrMessage(100000).find("\"100000\",\"\",\"页面\",\"x\"\r\n"), std::string::npos);
    EXPECT_EQ(BuildOrMessage(100001), "报告问题数量超限");
}
