/*
 * Runs the project-switch decision against scripted callbacks and checks three things per path:
 * the returned outcome, the ordered log of steps that ran, and the shell flags left behind. The
 * order pinned down is role check, unsaved-changes guard, stop, open, recent list; a refusal at
 * one step keeps the later ones out of the log. The tests begin with a running editor that has
 * unsaved changes, so a flag that moved or stayed is visible. The callbacks hold a pointer to the
 * fake, so it has to outlive the call that receives them.
 */
#include "shell/entry/project_switch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records which steps ran, in order, with answers chosen per test.
struct FakeFrameLoop {
    // With these defaults a switch runs to its end; a test turns one answer off to stop it at that
    // step.
    bool engineer = true;
    bool guard_lets_go = true;
    bool open_succeeds = true;
    std::vector<std::string> calls;

    // The entries are matched by position, and the login prompt and stop lambdas have the same
    // shape, so swapping them would still compile. The role query logs nothing and therefore never
    // shows up in calls.
    ProjectSwitchSteps Steps() {
        return {
            [this] { return engineer; },
            [this] { calls.push_back("login prompt"); },
            [this] {
                calls.push_back("guard");
                return guard_lets_go;
            },
            [this] { calls.push_back("stop"); },
            [this](const std::filesystem::path& project, std::string& notice) {
                calls.push_back("open " + project.string());
                // Written only on failure, so a test can tell that the text in the shell came from
                // the open step.
                if (!open_succeeds) notice = "工程文件无法打开";
                return open_succeeds;
            },
            [this](const std::filesystem::path& project) { calls.push_back("recent " + project.string()); },
        };
    }
};

// The other fields keep their defaults, which the tests rely on: editor mode, not locked, no auto
// start pending.
ShellSwitchState ChangedEditor() {
    ShellSwitchState shell;
    shell.running = true;
    shell.changed = true;
    return shell;
}

// Asks for the locked runtime that starts by itself, the opposite of ChangedEditor in these mode
// flags, so a flag taken over by mistake shows.
HmiProjectSwitchRequest AutoStartRequest(const std::filesystem::path& path) { return {false, true, true, path}; }

using Calls = std::vector<std::string>;

TEST(ProjectSwitch, NewProjectOpensThenModeFlagsFollowTheSender) {
    FakeFrameLoop loop;
    const std::filesystem::path current = "/plant/old.hmi";
    auto shell = ChangedEditor();
    EXPECT_EQ(ApplyProjectSwitchRequest(AutoStartRequest("/plant/new.hmi"), current, shell, loop.Steps()),
              ProjectSwitchOutcome::kSwitched);
    EXPECT_EQ(loop.calls, (Calls{"guard", "stop", "open /plant/new.hmi", "recent /plant/new.hmi"}));
    EXPECT_FALSE(shell.running);
    // The edited project was replaced, so its unsaved mark must not carry over to the new one.
    EXPECT_FALSE(shell.changed);
    EXPECT_FALSE(shell.editor);
    EXPECT_TRUE(shell.locked);
    EXPECT_TRUE(shell.auto_start_pending);
}

TEST(ProjectSwitch, FailedOpenChangesNoModeFlagAndArmsNothing) {
    FakeFrameLoop loop;
    loop.open_succeeds = false;
    const std::filesystem::path current = "/plant/old.hmi";
    auto shell = ChangedEditor();
    EXPECT_EQ(ApplyProjectSwitchRequest(AutoStartRequest("/plant/broken.hmi"), current, shell, loop.Steps()),
              ProjectSwitchOutcome::kOpenFailed);
    // No recent entry: a project that failed to open is not listed. The stop has already run by
    // then.
    EXPECT_EQ(loop.calls, (Calls{"guard", "stop", "open /plant/broken.hmi"}));
    EXPECT_TRUE(shell.editor);
    EXPECT_FALSE(shell.locked);
    EXPECT_FALSE(shell.auto_start_pending);
    EXPECT_FALSE(shell.running);  // communication stays off
    // The edits were not replaced, so they still count as unsaved.
    EXPECT_TRUE(shell.changed);
    EXPECT_EQ(shell.notice, "工程文件无法打开");
}

TEST(ProjectSwitch, SameOrEmptyPathOpensNothingButTakesTheFlags) {
    // An empty path, the same path, and two other spellings of it. Backslashes are ordinary file
    // name characters on POSIX, so the comparison has to treat them as separators itself.
    for (const char* path : {"", "/plant/line.hmi", "\\plant\\line.hmi", "/plant//line.hmi"}) {
        SCOPED_TRACE(path);
        FakeFrameLoop loop;
        const std::filesystem::path current = "/plant/line.hmi";
        auto shell = ChangedEditor();
        EXPECT_EQ(ApplyProjectSwitchRequest(AutoStartRequest(path), current, shell, loop.Steps()),
                  ProjectSwitchOutcome::kSwitched);
        // The guard is asked although no project is replaced, because the request leaves the
        // editor mode.
        EXPECT_EQ(loop.calls, (Calls{"guard", "stop"}));
        EXPECT_TRUE(shell.changed);
        EXPECT_TRUE(shell.auto_start_pending);
        EXPECT_FALSE(shell.editor);
    }
}

// A second start in the same mode without a project replaces nothing: the changed project is not
// put to the unsaved-changes question.
TEST(ProjectSwitch, AHandOverWithoutAProjectInTheSameModeAsksNothing) {
    FakeFrameLoop loop;
    // A guard that would refuse: if it were asked, the outcome would be kKeptByGuard.
    loop.guard_lets_go = false;
    auto shell = ChangedEditor();
    EXPECT_EQ(ApplyProjectSwitchRequest({true, false, false, ""}, "/plant/line.hmi", shell, loop.Steps()),
              ProjectSwitchOutcome::kSwitched);
    EXPECT_EQ(loop.calls, (Calls{"stop"}));
    EXPECT_TRUE(shell.changed);
    EXPECT_TRUE(shell.editor);
}

// The open project handed over in the same mode changes nothing, whoever is logged in: no guard,
// no stop, no reload; the notice says it is already open.
TEST(ProjectSwitch, TheOpenProjectInTheSameModeIsSaidToBeOpenAlready) {
    for (const char* path : {"/plant/line.hmi", "/plant//line.hmi", "\\plant\\line.hmi"}) {
        SCOPED_TRACE(path);
        FakeFrameLoop loop;
        // Reaching the role check would end in kLoginRequired, so this shows that the same-project
        // test comes first.
        loop.engineer = false;
        auto shell = ChangedEditor();
        EXPECT_EQ(ApplyProjectSwitchRequest({true, false, false, path}, "/plant/line.hmi", shell, loop.Steps()),
                  ProjectSwitchOutcome::kAlreadyOpen);
        EXPECT_EQ(loop.calls, Calls{});
        EXPECT_TRUE(shell.running);
        EXPECT_TRUE(shell.changed);
        // The notice quotes the path as it was sent, so "/plant//line.hmi" keeps its double slash.
        EXPECT_EQ(shell.notice, std::string("该工程已在此窗口中打开：") + path);
    }
}

TEST(ProjectSwitch, WithoutEngineerRoleOnlyTheLoginPromptOpens) {
    FakeFrameLoop loop;
    loop.engineer = false;
    const std::filesystem::path current = "/plant/old.hmi";
    auto shell = ChangedEditor();
    EXPECT_EQ(ApplyProjectSwitchRequest(AutoStartRequest("/plant/new.hmi"), current, shell, loop.Steps()),
              ProjectSwitchOutcome::kLoginRequired);
    EXPECT_EQ(loop.calls, (Calls{"login prompt"}));
    EXPECT_EQ(shell.notice, "切换工程需要工程师或管理员登录");
    // Refused before the stop, so the running project is left alone.
    EXPECT_TRUE(shell.running);
    EXPECT_TRUE(shell.editor);
    EXPECT_FALSE(shell.auto_start_pending);
}

TEST(ProjectSwitch, GuardSayingNoKeepsEverything) {
    FakeFrameLoop loop;
    loop.guard_lets_go = false;
    const std::filesystem::path current = "/plant/old.hmi";
    auto shell = ChangedEditor();
    EXPECT_EQ(ApplyProjectSwitchRequest(AutoStartRequest("/plant/new.hmi"), current, shell, loop.Steps()),
              ProjectSwitchOutcome::kKeptByGuard);
    // The guard comes before the stop; otherwise a user who chose to stay would find communication
    // off.
    EXPECT_EQ(loop.calls, (Calls{"guard"}));
    EXPECT_TRUE(shell.running);
    EXPECT_TRUE(shell.editor);
}

}  // namespace
