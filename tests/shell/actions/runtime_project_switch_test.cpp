/*
 * Tests the switch from a locked runtime to the configuration launcher. The action needs the
 * operator's yes and a launcher file before it stops vision and communication; after that it
 * starts the launcher and asks for the current program to close. What has already happened when a
 * step fails depends on this order, and the tests pin it. They inject a recording starter, except
 * for one that runs a real shell script through hmi::platform::StartDetachedProgram, which is also
 * tested on its own for failures.
 */
#include "shell/actions/runtime_project_switch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "action_fixture.h"
#include "runtime/run_control.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"

namespace {

namespace fs = std::filesystem;

// A descriptor number far above what a shell uses for itself.
constexpr int kLeakProbeDescriptor = 200;

// The launcher runs detached, so its result can only be polled for. Text counts as complete once
// it ends in a newline; after 5 seconds the empty string comes back and the caller's comparison
// fails.
std::string ReadWhenPresent(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

class RuntimeProjectSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        run.model.bound_vision_project = "线体A";
        hmi::SetRunning(run.model, run.state, run.host, false);
        hmi::SetRunning(run.model, run.state, run.host, true);
        ClearRecentLog();
        vision.enabled = true;
        vision.send_command = [this](int action, int flow) {
            sent.emplace_back(action, flow);
            return true;
        };
    }

    void WriteLauncher(const std::string& body) {
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before it is made executable and run.
        std::ofstream(launcher) << "#!/bin/sh\n" << body;
        fs::permissions(launcher, fs::perms::owner_all);
    }

    std::function<bool()> Answer(bool yes) {
        return [this, yes] {
            ++questions;
            return yes;
        };
    }

    void Switch(bool yes, const LauncherStarter& start_launcher = hmi::platform::StartDetachedProgram) {
        SwitchRuntimeProjectAction(run.model, run.state, run.host, context, vision, Answer(yes), start_launcher);
    }

    LauncherStarter RecordingStarter(bool started) {
        return [this, started](const fs::path& program, const std::vector<std::string>& arguments,
                               const fs::path& cwd) {
            starts.push_back(program.string() + " " + arguments.at(0) + " " + arguments.at(1) + " in " + cwd.string());
            return started;
        };
    }

    TempFolder folder;
    fs::path launcher = folder.path() / "RididodRun";
    RuntimeFixture run;
    bool running = true;
    std::string notice;
    bool close_requested = false;
    // Built from members above it: the context refers to running, notice and close_requested, so
    // these must stay declared before it, and the tests see the action's changes through them.
    RuntimeProjectSwitchContext context{true, running, notice, close_requested, folder.path()};
    RunVisionLink vision;
    std::vector<std::pair<int, int>> sent;
    std::vector<std::string> starts;
    int questions = 0;
};

TEST_F(RuntimeProjectSwitchTest, NothingHappensOutsideALockedRuntimeOrWithoutYes) {
    WriteLauncher("exit 0\n");
    context.locked = false;
    Switch(true, RecordingStarter(true));
    EXPECT_EQ(questions, 0);

    context.locked = true;
    Switch(false, RecordingStarter(true));
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(running);
    EXPECT_TRUE(run.state.communication_on);
    EXPECT_FALSE(close_requested);
    EXPECT_TRUE(notice.empty());
}

TEST_F(RuntimeProjectSwitchTest, MissingLauncherKeepsTheRunGoing) {
    const std::string missing = "运行器 RididodRun 缺失，无法安全切换组态文件。请使用完整运行包。";
    Switch(true, RecordingStarter(true));
    EXPECT_EQ(notice, missing);

    fs::create_directory(launcher);
    notice.clear();
    Switch(true, RecordingStarter(true));
    EXPECT_EQ(notice, missing) << "a folder is no launcher";

    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(running);
    EXPECT_TRUE(run.state.communication_on);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(close_requested);
}

TEST_F(RuntimeProjectSwitchTest, LauncherThatDoesNotStartLeavesCommunicationStopped) {
    fs::create_directory(folder.path() / "bin");
    std::ofstream(folder.path() / "bin" / "launcher-target") << "";
    // The launcher name is a link into bin. The recorded call must show the link's own path and
    // its folder as working directory, not the target's. The target is never run here, so an empty
    // file will do.
    fs::create_symlink(folder.path() / "bin" / "launcher-target", launcher);

    Switch(true, RecordingStarter(false));
    EXPECT_EQ(starts, std::vector<std::string>{launcher.string() + " --configure --wait-for-runtime in " +
                                               folder.path().string()});
    EXPECT_EQ(notice, "无法启动组态切换运行器。当前运行页保持关闭，原工程未修改。");
    // The run was stopped before the starter was called, and a failed start does not bring it
    // back.
    EXPECT_FALSE(running);
    EXPECT_FALSE(run.state.communication_on);
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_FALSE(close_requested);
    EXPECT_TRUE(LogMessages("HMI-Runtime").empty());
}

TEST_F(RuntimeProjectSwitchTest, RealLauncherStartsInTheProgramFolderWithNothingInherited) {
    const fs::path report = folder.path() / "report.txt";
    // The script looks up its own descriptor table for the probe number, then writes to report.tmp
    // and renames it, so the reader never meets a half-written report. The relative name
    // report.tmp lands in the working directory.
    WriteLauncher("if [ -e /proc/$$/fd/" + std::to_string(kLeakProbeDescriptor) +
                  " ]; then leak=inherited; else leak=clean; fi\n"
                  "echo \"$1 $2 $(pwd) $leak\" > report.tmp && mv report.tmp " +
                  report.string() + "\n");
    const int probe = ::open("/dev/null", O_RDONLY);
    // A descriptor made by dup2 has no close-on-exec flag, so the script would inherit it unless
    // the starter closes it. It has to stay open until Switch returns.
    ASSERT_EQ(::dup2(probe, kLeakProbeDescriptor), kLeakProbeDescriptor);
    ::close(probe);

    Switch(true);
    ::close(kLeakProbeDescriptor);

    EXPECT_EQ(ReadWhenPresent(report), "--configure --wait-for-runtime " + folder.path().string() + " clean\n");
    EXPECT_TRUE(close_requested);
    EXPECT_TRUE(notice.empty());
    EXPECT_FALSE(running);
    EXPECT_FALSE(run.state.communication_on);
    EXPECT_EQ(LogMessages("HMI-Runtime"),
              std::vector<std::string>{"operator requested runtime project switch; communication stopped"});
}

TEST(StartDetachedProgramTest, ProgramThatCannotRunIsReported) {
    TempFolder folder;
    EXPECT_FALSE(hmi::platform::StartDetachedProgram(folder.path() / "absent", {}, folder.path()));
    std::ofstream(folder.path() / "not-executable") << "#!/bin/sh\n";
    EXPECT_FALSE(hmi::platform::StartDetachedProgram(folder.path() / "not-executable", {}, folder.path()));
    // The program itself can run; the working directory is what makes this start fail.
    EXPECT_FALSE(hmi::platform::StartDetachedProgram("/bin/true", {}, folder.path() / "no-such-folder"));
}

}  // namespace
