/*
 * Tests how report text is built and stored: quoting a field, joining fields into rows under a
 * size cap, writing the finished text to a new file, and naming that file. Field and row failures
 * arrive as exceptions, which ThrownText turns into strings to compare, while WriteNewReportFile
 * returns false and fills an error string. The tests that write do so in folders that go away with
 * their scope. The full-disk case needs a pair of tests, one to prepare the file system and one to
 * write on it.
 */
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "history/report_file.h"
#include "support/file_text.h"
#include "support/full_disk_child.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

class ReportScratch {
public:
    ReportScratch() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a modifiable
        // string that outlives the call.
        std::string pattern = (fs::temp_directory_path() / "rididod-report-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ReportScratch() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Returns an empty string when nothing is thrown, so comparing the result with an expected message
// also fails if the action wrongly succeeds.
std::string ThrownText(const auto& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

TEST(CsvField, QuotesEveryFieldAndGuardsFormulaStartsBehindBlanks) {
    struct Case {
        std::string text;
        std::string field;
    };
    // The apostrophe goes before the leading blanks, not next to the sign: a tab followed by =cmd
    // keeps its tab after the apostrophe. A field of blanks alone gets none, nor does one whose =
    // comes after other text. The NUL case passes its length, since a plain literal would end at
    // the NUL; it comes out as a backslash and a 0.
    const Case cases[] = {
        {"", "\"\""},
        {"-12", "\"'-12\""},
        {"+1", "\"'+1\""},
        {"@x", "\"'@x\""},
        {"=1+1", "\"'=1+1\""},
        {"\t=cmd", "\"'\t=cmd\""},
        {" =A1", "\"' =A1\""},
        {"a=1", "\"a=1\""},
        {"中=1", "\"中=1\""},
        {"  \t", "\"  \t\""},
        {"say \"x\"", "\"say \"\"x\"\"\""},
        {std::string("a\0b", 3), "\"a\\0b\""},
        {"line\r\nbreak", "\"line\r\nbreak\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hmi::CsvField(c.text), c.field) << c.text;
    }
}

TEST(CsvField, AcceptsSixtyFourKibibytesAndNoMore) {
    // The limit counts the text before quoting: 65536 bytes plus two quotes make 65538.
    EXPECT_EQ(hmi::CsvField(std::string(65536, 'x')).size(), 65538u);
    EXPECT_EQ(ThrownText([] { hmi::CsvField(std::string(65537, 'x')); }), "报告字段超过64 KiB");
}

TEST(ReportRows, JoinFieldsAndCapTheReportAtFourMebibytes) {
    std::string report(hmi::kReportByteOrderMark);
    hmi::AppendCheckReportRow(report, {"范围", "=x", "", "a,b"});
    EXPECT_EQ(report, "\xEF\xBB\xBF\"范围\",\"'=x\",\"\",\"a,b\"\r\n");

    // A row that ends exactly at the cap is kept (eight empty fields: 25 bytes with CRLF).
    std::string exact(hmi::kMaxReportBytes - 25, 'r');
    EXPECT_NO_THROW(hmi::AppendAcceptanceChecklistRow(exact, {"", "", "", "", "", "", "", ""}));
    EXPECT_EQ(exact.size(), hmi::kMaxReportBytes);

    struct Case {
        // The lambdas capture nothing, so they convert to plain function pointers and one loop can
        // drive every row type.
        void (*append)(std::string&);
        const char* message;
    };
    const Case cases[] = {
        {[](std::string& r) {
             hmi::AppendCheckReportRow(r, {"x", "", "", ""});
         },
         "报告超过4 MiB，请分项检查"},
        {[](std::string& r) { hmi::AppendCommDiagnosticsRow(r, {"x"}); },
         "通信诊断报告超过4 MiB，请缩小工程或分批导出"},
        {[](std::string& r) { hmi::AppendAcceptanceChecklistRow(r, {"x"}); }, "现场验收清单超过4 MiB"},
        {[](std::string& r) { hmi::AppendVerificationReportRow(r, {"x"}); }, "设备验证报告超过4 MiB"},
    };
    for (const Case& c : cases) {
        // Only 4 bytes are left below the cap. The check report row needs 14: quoted fields of 3,
        // 2, 2 and 2 bytes, three commas and CRLF.
        std::string report(hmi::kMaxReportBytes - 4, 'r');
        EXPECT_EQ(ThrownText([&] { c.append(report); }), c.message);
    }

    // The first field is valid and the second is too long, so this shows that a row failing midway
    // leaves no part of itself in the report.
    std::string untouched = "keep";
    EXPECT_EQ(ThrownText([&] {
                  hmi::AppendCheckReportRow(untouched, {"a", std::string(65537, 'x'), "", ""});
              }),
              "报告字段超过64 KiB");
    EXPECT_EQ(untouched, "keep");
}

TEST(WriteNewReportFile, WritesOnlyNewCsvFiles) {
    ReportScratch scratch;
    const std::string report = "\xEF\xBB\xBF\"a\"\r\n\"b\"\r\n";
    // Starts non-empty to prove that success clears an earlier message.
    std::string error = "stale";
    EXPECT_TRUE(hmi::WriteNewReportFile(scratch.path() / "r.CSV", report, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadText(scratch.path() / "r.CSV"), report);

    EXPECT_FALSE(hmi::WriteNewReportFile(scratch.path() / "r.CSV", "other", error));
    EXPECT_EQ(error, "文件已存在，未覆盖；请另取文件名");
    EXPECT_EQ(ReadText(scratch.path() / "r.CSV"), report);

    // The link's target does not exist. Creating the file through the link would make
    // elsewhere.csv, so the name must count as taken even though it leads nowhere.
    fs::create_symlink(scratch.path() / "elsewhere.csv", scratch.path() / "link.csv");
    EXPECT_FALSE(hmi::WriteNewReportFile(scratch.path() / "link.csv", report, error));
    EXPECT_EQ(error, "文件已存在，未覆盖；请另取文件名");
    EXPECT_FALSE(fs::exists(scratch.path() / "elsewhere.csv"));

    // The last name is a hidden file called .csv, which has no extension by the rules of
    // std::filesystem::path.
    for (const char* name : {"r.txt", "r", "r.csv.txt", ".csv"}) {
        EXPECT_FALSE(hmi::WriteNewReportFile(scratch.path() / name, report, error)) << name;
        EXPECT_EQ(error, "请选择新的CSV文件；报告不能为空或超过4 MiB");
        EXPECT_FALSE(fs::exists(scratch.path() / name));
    }
    EXPECT_FALSE(hmi::WriteNewReportFile(scratch.path() / "empty.csv", "", error));
    EXPECT_FALSE(
        hmi::WriteNewReportFile(scratch.path() / "big.csv", std::string(hmi::kMaxReportBytes + 1, 'x'), error));
    EXPECT_EQ(error, "请选择新的CSV文件；报告不能为空或超过4 MiB");
    // Exactly the cap is still accepted; one byte more was refused above.
    EXPECT_TRUE(hmi::WriteNewReportFile(scratch.path() / "max.csv", std::string(hmi::kMaxReportBytes, 'x'), error));

    EXPECT_FALSE(hmi::WriteNewReportFile(scratch.path() / "missing/r.csv", report, error));
    EXPECT_EQ(error, "无法创建报告文件，错误码 " + std::to_string(ENOENT));
}

// Runs only inside a private mount namespace on a 64 KiB file system, started by the test below.
TEST(DISABLED_FullDiskReportChild, AShortWriteLeavesNoFile) {
    const char* folder = FullDiskFolder();
    ASSERT_NE(folder, nullptr);
    std::string error;
    // 256 KiB is well under the report cap but four times the file system's size, so the refusal
    // comes from the write itself, after the file could be created.
    EXPECT_FALSE(hmi::WriteNewReportFile(fs::path(folder) / "report.csv", std::string(256 * 1024, 'x'), error));
    EXPECT_EQ(error, "报告写入未完成，错误码 " + std::to_string(ENOSPC));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "report.csv"));
}

TEST(WriteNewReportFile, AFullDiskLeavesNoFileBehind) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    ReportScratch scratch;
    // The filter names the disabled test, which an ordinary run passes over.
    RunOnFullDisk(scratch.path(), "64k", "DISABLED_FullDiskReportChild.*");
}

TEST(ReportNames, CarryTheKindAndTheLocalTime) {
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so these fields mean 2025-01-31 08:05:09 and
    // give 20250131-080509 in the names.
    time.tm_year = 2025 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 31;
    time.tm_hour = 8;
    time.tm_min = 5;
    time.tm_sec = 9;
    struct Case {
        hmi::ReportKind kind;
        const char* name;
        const char* filter;
    };
    const Case cases[] = {
        {hmi::ReportKind::CheckReport, "HMI-检查报告-20250131-080509.csv", "检查报告CSV"},
        {hmi::ReportKind::BuildPrecheckReport, "HMI-编译预检报告-20250131-080509.csv", "编译预检报告CSV"},
        {hmi::ReportKind::CommDiagnostics, "HMI-通信诊断-20250131-080509.csv", "通信诊断CSV"},
        {hmi::ReportKind::DeviceVerificationReport, "HMI-设备验证报告-20250131-080509.csv", "设备验证报告CSV"},
        {hmi::ReportKind::PlcAcceptanceChecklist, "HMI-PLC现场验收清单-20250131-080509.csv", "PLC现场验收清单CSV"},
        {hmi::ReportKind::ActionTrace, "HMI-动作追踪-20250131-080509.csv", "动作追踪CSV"},
        {hmi::ReportKind::OperationAudit, "HMI-操作审计-20250131-080509.csv", "操作审计CSV"},
        {hmi::ReportKind::RuntimeHealthSnapshot, "HMI-运行健康快照-20250131-080509.csv", "运行健康快照CSV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hmi::DefaultReportFileName(c.kind, time), c.name);
        EXPECT_EQ(hmi::ReportFilterName(c.kind), c.filter);
    }
    // With no time passed the exact name cannot be foreseen, so only its shape is checked.
    EXPECT_TRUE(std::regex_match(hmi::DefaultReportFileName(hmi::ReportKind::ActionTrace),
                                 std::regex("HMI-动作追踪-20[0-9]{6}-[0-9]{6}\\.csv")));
}

TEST(FormatLocalTime, IsTheLocalClockInSecondsNow) {
    setenv("TZ", "Asia/Shanghai", 1);
    // The C library takes up the changed TZ here, so that formatting and the mktime below use the
    // same zone.
    tzset();
    const std::time_t before = std::time(nullptr);
    const std::string text = hmi::FormatLocalTime();
    ASSERT_TRUE(std::regex_match(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"))) << text;
    std::tm parsed{};
    strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &parsed);
    // strptime does not work out daylight saving time; -1 leaves that to mktime.
    parsed.tm_isdst = -1;
    // The text has whole seconds and is made after the first clock reading, so a small difference
    // is allowed.
    EXPECT_LE(std::abs(std::difftime(std::mktime(&parsed), before)), 2.0) << text;
    unsetenv("TZ");
    tzset();
}

// A chosen folder that another user could move aside is refused before anything is written.
TEST(WriteNewReportFile, RefusesAFolderWhosePathAnotherUserCanChange) {
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "open" / "reports");
    // Only the parent is opened to everyone, not the chosen folder: write access to the parent is
    // enough to rename or replace reports.
    std::filesystem::permissions(scratch / "open", std::filesystem::perms::all);
    std::string error;
    EXPECT_FALSE(hmi::WriteNewReportFile(scratch / "open" / "reports" / "r.csv", "report", error));
    EXPECT_EQ(error, "所选文件夹的路径可被其他用户更改，未写入；请选择自己的文件夹");
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "open" / "reports"));
}

}  // namespace
