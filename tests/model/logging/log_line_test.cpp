#include "model/logging/hmi_log_line.h"

#include <regex>

#include <gtest/gtest.h>

namespace {

const auto kSomeTime = std::chrono::system_clock::from_time_t(1772352902) + std::chrono::milliseconds(45);

}  // namespace

TEST(FormatLogLine, HasTimeLevelCategoryAndMessage) {
    const std::string line = FormatLogLine(1, "HMI-Modbus", "timeout on 'COM3'", kSomeTime);
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.045 \[WARN\] \[HMI-Modbus\] timeout on 'COM3')")))
        << line;
}

TEST(FormatLogLine, LevelTexts) {
    const struct {
        int level;
        const char* text;
    } cases[] = {{0, "[INFO]"}, {1, "[WARN]"}, {2, "[ERROR]"}, {3, "[PERF]"}, {7, "[INFO]"}, {-1, "[INFO]"}};
    for (const auto& c : cases) {
        EXPECT_NE(FormatLogLine(c.level, "C", "m", kSomeTime).find(c.text), std::string::npos) << c.level;
    }
}

TEST(FormatLogLine, OverLongLinesAreCutAndMarked) {
    const std::size_t prefix = FormatLogLine(0, "C", "", kSomeTime).size();

    const std::string exact = FormatLogLine(0, "C", std::string(kLogLineLimit - prefix, 'x'), kSomeTime);
    EXPECT_EQ(exact.size(), kLogLineLimit);
    EXPECT_EQ(exact.find("[truncated]"), std::string::npos);

    const std::string over = FormatLogLine(0, "C", std::string(kLogLineLimit - prefix + 1, 'x'), kSomeTime);
    EXPECT_EQ(over.size(), kLogLineLimit + kLogTruncatedMark.size());
    EXPECT_EQ(over.substr(kLogLineLimit), " [truncated]");

    const std::string huge = FormatLogLine(0, "C", std::string(5'000'000, 'x'), kSomeTime);
    EXPECT_EQ(huge.size(), kLogLineLimit + kLogTruncatedMark.size());
}

TEST(FormatLogLine, CutNeverSplitsAUtf8Character) {
    const std::size_t prefix = FormatLogLine(0, "C", "", kSomeTime).size();
    // "报" is three bytes; place one so that it straddles the limit.
    const std::string message = std::string(kLogLineLimit - prefix - 1, 'x') + "报警";
    const std::string line = FormatLogLine(0, "C", message, kSomeTime);
    EXPECT_EQ(line.size(), kLogLineLimit - 1 + kLogTruncatedMark.size());
    EXPECT_EQ(line.substr(kLogLineLimit - 2, 1), "x");
    EXPECT_EQ(line.substr(kLogLineLimit - 1), " [truncated]");
}

TEST(FormatLogLine, LineBreaksStayInsideOneLine) {
    const std::string line = FormatLogLine(2, "Cat\n", "first\r\nsecond", kSomeTime);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_NE(line.find("[ERROR] [Cat\\n] first\\r\\nsecond"), std::string::npos) << line;
}
