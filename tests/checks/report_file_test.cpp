/*
 * Pins down how report text is quoted for CSV and how a report file reaches the disk. The file
 * test works in a fresh temporary folder and reads the bytes back, so a refusal is judged by its
 * message and by what it leaves on disk.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "checks/report_file.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
    // Binary mode, so the \r\n line ends are compared byte for byte.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(CsvField, QuotesAndDefusesFormulas) {
    struct Case {
        std::string text;
        std::string field;
    };
    // A formula sign counts only when it comes first after any blanks: " \t+5" gets an apostrophe
    // in front of its blanks, while "a=b" stays as it is. The explicit length 3 keeps the NUL
    // byte, which must come out as a backslash and a 0.
    for (const Case& c : {Case{"", "\"\""}, Case{"a\"b", "\"a\"\"b\""}, Case{std::string("a\0b", 3), "\"a\\0b\""},
                          Case{"=1+1", "\"'=1+1\""}, Case{" \t+5", "\"' \t+5\""}, Case{"-", "\"'-\""},
                          Case{"@x", "\"'@x\""}, Case{"a=b", "\"a=b\""}, Case{"阀=开", "\"阀=开\""}})
        EXPECT_EQ(hmi::CsvField(c.text), c.field) << c.text;
    EXPECT_NO_THROW(hmi::CsvField(std::string(65536, 'x')));
    try {
        hmi::CsvField(std::string(65537, 'x'));
        ADD_FAILURE() << "a field over 64 KiB must be refused";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "报告字段超过64 KiB");
    }
}

TEST(ReportFile, OnlyEverCreatesANewCsvFile) {
    std::string pattern = (fs::temp_directory_path() / "rididod-report-XXXXXX").string();
    // mkdtemp fills in the six X in place, so the pattern names the folder only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    std::string error;
    EXPECT_TRUE(hmi::WriteNewReportFile(folder / "trace.CSV", "a,b\r\n", error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadAll(folder / "trace.CSV"), "a,b\r\n");

    EXPECT_FALSE(hmi::WriteNewReportFile(folder / "trace.CSV", "other", error));
    EXPECT_EQ(error, "文件已存在，未覆盖；请另取文件名");
    EXPECT_EQ(ReadAll(folder / "trace.CSV"), "a,b\r\n");
    // 4194305 is 4 * 1024 * 1024 + 1, one byte over the limit.
    for (const auto& [name, content] : {std::pair{"trace.txt", std::string("x")}, std::pair{"empty.csv", std::string()},
                                        std::pair{"big.csv", std::string(4194305, 'x')}}) {
        EXPECT_FALSE(hmi::WriteNewReportFile(folder / name, content, error)) << name;
        EXPECT_EQ(error, "请选择新的CSV文件；报告不能为空或超过4 MiB") << name;
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    }
    EXPECT_FALSE(hmi::WriteNewReportFile(folder / "missing" / "trace.csv", "x", error));
    // rfind from position 0 can match only at the start; the number that follows is left open.
    EXPECT_EQ(error.rfind("无法创建报告文件，错误码 ", 0), 0u) << error;
    fs::remove_all(folder);
}

TEST(ReportFile, LocalTimeHasTheFixedForm) {
    const std::string now = hmi::FormatLocalTime();
    // The size must hold before the positions below are read.
    ASSERT_EQ(now.size(), 19u);
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], ' ');
    EXPECT_EQ(now[13], ':');
}

}  // namespace
