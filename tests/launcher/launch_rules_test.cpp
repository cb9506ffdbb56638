/*
 * Exercises the launcher's small decision rules by direct calls, without starting a process.
 * Argument vectors go through ApplyLaunchArguments() into a freshly built LaunchOptions, so a row
 * shows both what was parsed and which defaults were left alone. Path and UTF-8 checks are plain
 * tables of accepted and refused input. The name tests share a temporary folder in which they
 * write PROJECT-INFO.json, then read the name back through ReadSourceProjectName(), which falls
 * back to the project's own file name.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "launcher/launch_options.h"
#include "launcher/source_project_name.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(LaunchArguments, LaterArgumentsOverrideAndDanglingValuesAreIgnored) {
    // Arguments are taken from left to right: "--project b.hmi c.hmi" ends as c.hmi because a bare
    // path counts as the project too. A value switch takes the next argument even when it starts
    // with a dash, and at the end of the line it leaves the earlier value standing.
    const struct {
        std::vector<std::string> arguments;
        std::string project;
        std::string port;
        bool auto_start;
        bool configure;
    } cases[] = {
        {{}, "", "", true, false},
        {{"a.hmi"}, "a.hmi", "", true, false},
        {{"--project", "b.hmi", "c.hmi"}, "c.hmi", "", true, false},
        {{"a.hmi", "--project"}, "a.hmi", "", true, false},
        {{"--serial-port", "/dev/tty S0", "--serial-port"}, "", "/dev/tty S0", true, false},
        {{"--auto-start", "--no-auto-start"}, "", "", false, false},
        {{"--no-auto-start", "--auto-start"}, "", "", true, false},
        {{"--Configure", "-x", "", "--configure"}, "", "", true, true},
        {{"--project", "-dash.hmi"}, "-dash.hmi", "", true, false},
    };
    for (const auto& c : cases) {
        LaunchOptions options;
        ApplyLaunchArguments(c.arguments, options);
        EXPECT_EQ(options.project.string(), c.project);
        EXPECT_EQ(options.serial_port, c.port);
        EXPECT_EQ(options.auto_start, c.auto_start);
        EXPECT_EQ(options.configure, c.configure);
    }
    LaunchOptions flags;
    ApplyLaunchArguments({"--configure-port", "--wait-for-runtime", "--verify-snapshot"}, flags);
    EXPECT_TRUE(flags.configure_port && flags.wait_for_runtime && flags.verify_snapshot);
}

// Asking for the usage is a switch of its own; every other switch not understood is kept, in
// order, for the launcher to name, and a project path never counts as one; a value switch without
// its value is kept apart, to be told as such.
TEST(LaunchArguments, HelpAndTheSwitchesNotUnderstood) {
    // "--project -h" asks for no help, since -h is consumed as the project's path. Rows need at
    // least one argument, because the messages below call front().
    const struct {
        std::vector<std::string> arguments;
        bool help;
        std::vector<std::string> ignored;
        std::string project;
        std::vector<std::string> missing_value;
    } cases[] = {
        {{"--help"}, true, {}, "", {}},
        {{"a.hmi", "-h"}, true, {}, "a.hmi", {}},
        {{"--project", "-h"}, false, {}, "-h", {}},
        {{"--Configure", "-x", "", "b.hmi", "--serial-port"}, false, {"--Configure", "-x"}, "b.hmi", {"--serial-port"}},
        {{"--help=1", "--project"}, false, {"--help=1"}, "", {"--project"}},
    };
    for (const auto& c : cases) {
        LaunchOptions options;
        ApplyLaunchArguments(c.arguments, options);
        EXPECT_EQ(options.help, c.help) << c.arguments.front();
        EXPECT_EQ(options.ignored, c.ignored) << c.arguments.front();
        EXPECT_EQ(options.project.string(), c.project) << c.arguments.front();
        EXPECT_EQ(options.missing_value, c.missing_value) << c.arguments.front();
    }
}

TEST(LaunchArguments, HmiProjectExtensions) {
    // The ending is compared without regard to case, and .json counts only behind .hmi.
    for (const char* yes : {"a.hmi", "a.HMI", "dir/a.hmi.JSON", "a.Hmi.json"})
        EXPECT_TRUE(IsHmiProjectPath(yes)) << yes;
    for (const char* no : {"a.json", "a.hmi.bak", "hmi", "a.hmij", ""}) EXPECT_FALSE(IsHmiProjectPath(no)) << no;
}

TEST(Utf8ToWide, StrictDecoding) {
    EXPECT_EQ(Utf8ToWide("A线"), std::wstring(L"A\u7EBF"));
    // One wide character is expected for U+1F600, which holds where wchar_t has 32 bits, as on
    // Linux.
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), std::wstring(1, static_cast<wchar_t>(0x1F600)));
    // In order: overlong forms of two and three bytes, a surrogate, a value past U+10FFFF, a
    // sequence cut short, a lone continuation byte and a byte UTF-8 does not use.
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE7\xBA", "\x80", "\xFF"})
        EXPECT_TRUE(Utf8ToWide(bad).empty());
    // Empty input and refused input give the same result, so a caller cannot tell them apart by
    // it.
    EXPECT_TRUE(Utf8ToWide("").empty());
}

class SourceProjectName : public ::testing::Test {
protected:
    std::string NameWithInfo(const std::string& info) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // it is read. "Line A.hmi" itself is not created; its path is enough.
        std::ofstream(folder.path() / "PROJECT-INFO.json", std::ios::binary) << info;
        return ReadSourceProjectName(folder.path() / "Line A.hmi", ::geteuid());
    }
    TempFolder folder{"launcher-name"};
};

TEST_F(SourceProjectName, MemberValueOrTheFileName) {
    // 1023 bytes is the longest value taken; the row with one more byte falls back to the file
    // name.
    const std::string long_value(1023, 'x');
    const struct {
        std::string info;
        std::string name;
    } cases[] = {
        {R"({"sourceProjectName":"一号线"})", "一号线"},
        {"{ \"sourceProjectName\" \n :\t \"Plant\" }", "Plant"},
        {R"({"sourceProjectName":"A\/B \"q\" \\ \n"})", "A/B \"q\" \\ \n"},
        {R"({"sourceProjectName":"\u0041"})", "Line A.hmi"},
        {R"({"sourceProjectName":"\b"})", "Line A.hmi"},
        {R"({"sourceProjectName":null,"other":"next"})", "Line A.hmi"},
        {R"({"sourceProjectName":12})", "Line A.hmi"},
        {R"({"sourceProjectName":""})", "Line A.hmi"},
        {"{\"sourceProjectName\":\"\xFF\xFE\"}", "Line A.hmi"},
        {R"({"sourceProjectName":"open)", "Line A.hmi"},
        {R"({"name":"x"})", "Line A.hmi"},
        {"{\"sourceProjectName\":\"" + long_value + "\"}", long_value},
        {"{\"sourceProjectName\":\"" + long_value + "y\"}", "Line A.hmi"},
    };
    for (const auto& c : cases) EXPECT_EQ(NameWithInfo(c.info), c.name) << c.info;
}

TEST_F(SourceProjectName, OversizedOrMissingInfoFileGivesTheFileName) {
    std::string info = R"({"sourceProjectName":"Plant"})";
    // Padding with spaces keeps the JSON valid, so size alone decides: exactly
    // kMaxProjectInfoBytes is read, one byte more is not.
    info.resize(kMaxProjectInfoBytes, ' ');
    EXPECT_EQ(NameWithInfo(info), "Plant");
    EXPECT_EQ(NameWithInfo(info + " "), "Line A.hmi");
    std::filesystem::remove(folder.path() / "PROJECT-INFO.json");
    EXPECT_EQ(ReadSourceProjectName(folder.path() / "Line A.hmi", ::geteuid()), "Line A.hmi");
}

// The name the operator's screen shows is read by the rule the project is: a file another account
// may write, or owns, names nothing.
TEST_F(SourceProjectName, AnInfoFileAnotherAccountMayChangeNamesNothing) {
    const fs::path info = folder.path() / "PROJECT-INFO.json";
    EXPECT_EQ(NameWithInfo(R"({"sourceProjectName":"Plant"})"), "Plant");
    ASSERT_EQ(::chmod(info.c_str(), 0666), 0);
    EXPECT_EQ(ReadSourceProjectName(folder.path() / "Line A.hmi", ::geteuid()), "Line A.hmi");
    // Only root can give the file to another account, so other users stop here.
    if (::geteuid() != 0) return;
    ASSERT_EQ(::chmod(info.c_str(), 0644), 0);
    ASSERT_EQ(::chown(info.c_str(), 4242, 4242), 0);
    EXPECT_EQ(ReadSourceProjectName(folder.path() / "Line A.hmi", ::geteuid()), "Line A.hmi");
    EXPECT_EQ(ReadSourceProjectName(folder.path() / "Line A.hmi", 4242), "Plant") << "the project's own owner's";
}

}  // namespace
