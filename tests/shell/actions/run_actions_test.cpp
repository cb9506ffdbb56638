/*
 * Exercises the gate in front of a run and the actions that start and stop it. CheckRuntimeStart
 * is driven by a table of roles, run states and precheck results, and answers through its return
 * value, the notice and the flags that open the login prompt or the precheck window. The fixture
 * tests then call the start and stop actions on one shared model and state. They read the outcome
 * from three places: the running flag, the recent log lines by category, and the vision commands
 * that a fake link has recorded.
 */
#include "shell/actions/run_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "model/logging/hmi_logger.h"

#include "action_fixture.h"
#include "checks/check_windows_state.h"
#include "runtime/run_control.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"

namespace {

// Severity 0 is the level that blocks a start; 1 is a warning and lets it pass.
HmiPrecheckIssue Issue(int severity, std::string scope, std::string message) {
    return HmiPrecheckIssue{severity, 0, std::move(scope), std::move(message)};
}

TEST(HasNoBlockingIssuesTest, OnlyErrorsBlock) {
    EXPECT_TRUE(HasNoBlockingIssues({}));
    EXPECT_TRUE(HasNoBlockingIssues({Issue(1, "页面", "警告"), Issue(1, "变量", "警告")}));
    EXPECT_FALSE(HasNoBlockingIssues({Issue(1, "页面", "警告"), Issue(0, "设备", "错误")}));
}

TEST(CheckRuntimeStartTest, DecisionTable) {
    struct Case {
        const char* name;
        int role;
        bool running;
        std::vector<HmiPrecheckIssue> issues;
        bool allowed;
        std::string notice;
        bool login_prompt;
        bool precheck_window;
    };
    // The last row puts a warning ahead of two errors: the notice counts 2, not 3, and quotes the
    // first error, PLC 1, rather than the first issue. The already running row carries an error
    // that must not show up, because that refusal comes before the check and stays silent.
    const std::vector<Case> cases = {
        {"operator, clean project", 1, false, {}, true, "", false, false},
        {"administrator, warnings only", 3, false, {Issue(1, "页面1", "字号过小")}, true, "", false, false},
        {"read-only user", 0, false, {}, false, "请先以操作员或更高权限登录", true, false},
        {"nobody logged in", -1, false, {}, false, "请先以操作员或更高权限登录", true, false},
        {"already running", 1, true, {Issue(0, "设备", "错误")}, false, "", false, false},
        {"two errors behind a warning",
         2,
         false,
         {Issue(1, "页面1", "字号过小"), Issue(0, "PLC 1", "串口无效"), Issue(0, "变量2", "地址无效")},
         false,
         "工程编译未通过（2 项错误）：PLC 1 - 串口无效",
         false,
         true},
    };
    for (const Case& c : cases) {
        hmi::RuntimeState runtime{[](const hmi::AlarmEvent&) {}};
        hmi::CheckWindowsState checks;
        LogInWithRole(runtime.access_session, c.role);
        // The logger is shared by the whole process, so a refusal logged for an earlier row would
        // satisfy the search below for a later one.
        HmiLogger::Instance().ClearRecent();
        std::string notice;
        bool precheck_ran = false;
        const bool allowed = CheckRuntimeStart(runtime, checks, c.running, notice, [&] {
            precheck_ran = true;
            return c.issues;
        });
        EXPECT_EQ(allowed, c.allowed) << c.name;
        EXPECT_EQ(notice, c.notice) << c.name;
        EXPECT_EQ(runtime.login_prompt_requested, c.login_prompt) << c.name;
        EXPECT_EQ(checks.build_precheck_open, c.precheck_window) << c.name;
        EXPECT_EQ(checks.build_precheck_requested, c.precheck_window) << c.name;
        EXPECT_EQ(precheck_ran, c.role >= 1 && !c.running)
            << c.name << ": the check runs only when a start is possible";
        const std::deque<std::string> recent = HmiLogger::Instance().Recent();
        const bool logged = std::any_of(recent.begin(), recent.end(), [&](const std::string& line) {
            return line.find("run start refused: " + c.notice) != std::string::npos;
        });
        // For a row without a notice the searched text is the bare prefix, so this also shows that
        // no refusal of any kind was logged.
        EXPECT_EQ(logged, !c.notice.empty()) << c.name << ": a refusal with a notice is logged";
    }
}

class RunActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Parity 7 is outside the known codes 0 to 2 and is expected to print as N, giving
        // 9600/8/N/2 in the start log.
        HmiDevice rtu = MakeDevice(1, "RTU站", kHmiTransportModbusRtu);
        rtu.serial_port = "/dev/ttyUSB0";
        rtu.baud = 9600;
        rtu.data_bits = 8;
        rtu.parity = 7;
        rtu.stop_bits = 2;
        rtu.station = 17;
        HmiDevice tcp = MakeDevice(2, "TCP站", kHmiTransportModbusTcp);
        tcp.host = "127.0.0.1";
        tcp.tcp_port = 1502;
        tcp.station = 3;
        HmiDevice off = MakeDevice(3, "停用站", kHmiTransportModbusTcp, false);
        HmiDevice opc = MakeDevice(4, "OPC站", kHmiTransportOpcUa);
        run.model.devices = {rtu, tcp, off, opc};
        hmi::SetRunning(run.model, run.state, run.host, false);
        ClearRecentLog();
    }

    // The accept value is what the action sees as the result of sending; the command is recorded
    // either way. The link captures this fixture, so it must not outlive the test.
    RunVisionLink RecordingLink(bool enabled, bool accept) {
        RunVisionLink link;
        link.enabled = enabled;
        link.send_command = [this, accept](int action, int flow) {
            sent.emplace_back(action, flow);
            return accept;
        };
        link.status_text = [] { return std::string("视觉程序未连接"); };
        return link;
    }

    void Start(bool start_vision, const RunVisionLink& vision) {
        StartRuntimeAction(run.model, run.state, run.host, running, start_vision, vision);
    }
    void Stop(bool stop_vision, const RunVisionLink& vision) {
        StopRuntimeAction(run.model, run.state, run.host, running, stop_vision, vision);
    }

    RuntimeFixture run;
    std::vector<std::pair<int, int>> sent;
    bool running = false;
};

TEST_F(RunActionsTest, StartLogsEveryEnabledDeviceInProjectOrder) {
    Start(false, RecordingLink(true, true));
    EXPECT_TRUE(running);
    EXPECT_TRUE(run.state.communication_on);
    const std::vector<std::string> expected = {
        "start device=RTU站 RTU /dev/ttyUSB0 9600/8/N/2 station=17",
        "start device=TCP站 TCP 127.0.0.1:1502 station=3",
        "start device=OPC站 native transport=2",
    };
    EXPECT_EQ(LogMessages("HMI-Communication"), expected);
    EXPECT_TRUE(sent.empty()) << "the menu start leaves the vision flows alone";
}

TEST_F(RunActionsTest, ParityLetters) {
    // The code -1 checks the fallback to N. The trailing space in the pattern pins the end of the
    // stop bits, so "/8/E/1 " cannot match a longer number.
    for (const auto& [parity, letter] :
         std::vector<std::pair<int, std::string>>{{0, "N"}, {1, "O"}, {2, "E"}, {-1, "N"}}) {
        ClearRecentLog();
        run.model.devices = {MakeDevice(1, "P", kHmiTransportModbusRtu)};
        run.model.devices[0].parity = parity;
        Stop(false, {});
        Start(false, {});
        ASSERT_EQ(LogMessages("HMI-Communication").size(), 1u);
        EXPECT_NE(LogMessages("HMI-Communication")[0].find("/8/" + letter + "/1 "), std::string::npos) << parity;
    }
}

TEST_F(RunActionsTest, StartWithoutOperatorRoleStartsNothingAndClaimsNoRun) {
    LogInWithRole(run.state.access_session, 0);
    // With a bound project and a link that accepts, the role is the one thing left that can hold
    // back the vision start.
    run.model.bound_vision_project = "线体A";
    Start(true, RecordingLink(true, true));
    EXPECT_FALSE(running);
    EXPECT_FALSE(run.state.communication_on);
    EXPECT_TRUE(LogMessages("HMI-Communication").empty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(RunActionsTest, VisionFlowsFollowOnlyABoundProjectAndAnEnabledLink) {
    Start(true, RecordingLink(true, true));
    EXPECT_TRUE(sent.empty()) << "no vision project bound";
    EXPECT_TRUE(LogMessages("HMI-Vision").empty());

    run.model.bound_vision_project = "线体A";
    // The bound project alone is not enough: the link is disabled here, though its command would
    // be accepted.
    Stop(true, RecordingLink(false, true));
    EXPECT_TRUE(sent.empty()) << "vision link disabled";

    Start(true, RecordingLink(true, true));
    Stop(true, RecordingLink(true, true));
    // The record spans the whole test, so two pairs in total also prove that the earlier calls
    // sent nothing: {1, 0} comes from the start, {2, 0} from the stop.
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
    EXPECT_TRUE(LogMessages("HMI-Vision").empty());
}

TEST_F(RunActionsTest, RefusedVisionCommandIsLoggedAndLeavesCommunicationAsIs) {
    run.model.bound_vision_project = "线体A";
    Start(true, RecordingLink(true, false));
    EXPECT_TRUE(running);
    EXPECT_TRUE(run.state.communication_on);
    Stop(true, RecordingLink(true, false));
    EXPECT_FALSE(running);
    EXPECT_FALSE(run.state.communication_on);
    const std::vector<std::string> expected = {
        "视觉启动未发送；HMI通信继续运行：视觉程序未连接",
        "视觉停止未发送；HMI通信已停止：视觉程序未连接",
    };
    EXPECT_EQ(LogMessages("HMI-Vision"), expected);
}

}  // namespace
