#include "shell/developer_switch_guard.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kFiring = {
    "--smoke", "--smoke-test", "--smoke=1", "--smoke-ui=a=b", "--runtime-fixture", "--runtime-fixture=x",
    "--runtime-benchmark", "--runtime-benchmark-frames=9", "--ui-review", "--ui-review-all",
    "--verify-", "--verify-layout=1", "--page-fixture", "--fixture", "--alarm-fixture=on",
};
const std::vector<std::string> kNotFiring = {
    "--verify", "-smoke", "-page-fixture", "--fixtures", "smoke", "--project=--smoke",
    "--runtime", "--new", "--verify=--smoke", "---",
};

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "rididod-startup-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        fs::permissions(path_, fs::perms(0755));
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct Outcome {
    int exit_code = -1;
    std::string error_output;
};

Outcome RunProgram(const std::vector<std::string>& arguments)
{
    int channel[2];
    if (pipe(channel) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    Outcome outcome;
    char buffer[1024];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
        outcome.error_output.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        outcome.exit_code = WEXITSTATUS(status);
    }
    return outcome;
}

// A copy of the real program in its own folder, so each run sees a fresh program folder.
fs::path InstallProgram(const fs::path& folder)
{
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    const fs::path program = folder / "Rididod";
    fs::copy_file(fs::path(RIDIDOD_BINARY_DIR) / "bin" / "Rididod", program);
    return program;
}

std::vector<std::string> LogLines(const fs::path& logs)
{
    std::vector<std::string> lines;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(logs, error)) {
        std::ifstream stream(entry.path());
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> AsNobody(const std::string& xdg_data_home, const fs::path& program)
{
    return {"runuser", "-u", "nobody", "--", "env", "-u", "DISPLAY", "HOME=/nonexistent",
            "XDG_DATA_HOME=" + xdg_data_home, program.string()};
}

const std::regex kFirstLine(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[INFO\] \[HMI\] standalone version=0\.4\.73 state=(portable|user-local))");

}  // namespace

TEST(DeveloperSwitchGuard, NamesBeforeTheEqualsSignDecide)
{
    for (const auto& argument : kFiring) {
        EXPECT_TRUE(IsDeveloperSwitch(argument)) << argument;
    }
    for (const auto& argument : kNotFiring) {
        EXPECT_FALSE(IsDeveloperSwitch(argument)) << argument;
    }
    const char* only_program[] = {"--smoke"};
    EXPECT_FALSE(HasDeveloperSwitch(only_program)) << "the program name is not an argument";
}

TEST(RididodStartup, EveryDeveloperSwitchEndsWith64BeforeAnythingIsMade)
{
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    for (const auto& argument : kFiring) {
        EXPECT_EQ(RunProgram({program.string(), "--new", argument}).exit_code, 64) << argument;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path() / "bin"), fs::directory_iterator()), 1)
        << "no folder or log may exist after a refused start";
    for (const auto& argument : kNotFiring) {
        EXPECT_EQ(RunProgram({"env", "-u", "DISPLAY", program.string(), argument}).exit_code, 1) << argument;
    }
}

TEST(RididodStartup, PortableStartWritesTheFirstLineAndEndsWithoutDisplay)
{
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    const Outcome outcome = RunProgram({"env", "-u", "DISPLAY", program.string()});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.error_output.find("graphics device"), std::string::npos) << outcome.error_output;
    EXPECT_TRUE(fs::is_directory(scratch.path() / "bin" / "config"));
    EXPECT_TRUE(fs::is_directory(scratch.path() / "bin" / "diagnostics"));
    const auto lines = LogLines(scratch.path() / "bin" / "logs");
    ASSERT_FALSE(lines.empty());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kFirstLine)) << lines[0];
    EXPECT_EQ(match[1], "portable");
}

TEST(RididodStartup, ReadOnlyProgramFolderStartsUserLocal)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "running as the user nobody needs root";
    }
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    const fs::path local = scratch.path() / "local";
    fs::create_directories(local);
    fs::permissions(local, fs::perms::all);

    const Outcome outcome = RunProgram(AsNobody(local.string(), program));
    EXPECT_EQ(outcome.exit_code, 1) << outcome.error_output;
    const fs::path data_root = local / "Vozura" / "Rididod";
    EXPECT_TRUE(fs::is_directory(data_root / "diagnostics"));
    const auto lines = LogLines(data_root / "logs");
    ASSERT_FALSE(lines.empty());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kFirstLine)) << lines[0];
    EXPECT_EQ(match[1], "user-local");
    EXPECT_FALSE(fs::exists(scratch.path() / "bin" / "config"));
}

TEST(RididodStartup, NoWritableFolderIsSaidInPlainWords)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "running as the user nobody needs root";
    }
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    const fs::path local = scratch.path() / "local";  // root's, not writable for nobody
    fs::create_directories(local);

    const Outcome outcome = RunProgram(AsNobody(local.string(), program));
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.error_output.find("无法创建文件夹"), std::string::npos) << outcome.error_output;
    EXPECT_TRUE(fs::is_empty(local));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path() / "bin"), fs::directory_iterator()), 1);
}

TEST(RididodStartup, LinkedLogFolderGetsNoFile)
{
    Scratch scratch;
    const fs::path program = InstallProgram(scratch.path() / "bin");
    fs::create_directory(scratch.path() / "elsewhere");
    fs::create_directory_symlink(scratch.path() / "elsewhere", scratch.path() / "bin" / "logs");
    EXPECT_EQ(RunProgram({"env", "-u", "DISPLAY", program.string()}).exit_code, 1);
    EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
}
