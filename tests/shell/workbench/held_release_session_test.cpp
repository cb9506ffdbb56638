// The locked production runtime against a pymodbus server behind a link that is cut while an
// operator holds a jog button: the release that fails is told with the output possibly on,
// written as soon as the link is back, and told again when the PLC confirmed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "comm/modbus_peer/peer_engine_support.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "runtime/password_key.h"
#include "shell/workbench/action_audit.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"
#include "support/fault_relay.h"

namespace {

namespace fs = std::filesystem;

// Screen colours are 0xRRGGBB; widget colours are packed 0xAABBGGRR.
constexpr std::uint32_t kJog = 0x2040E0;

class HeldReleaseSession : public WorkbenchSessionTest<1280, 860> {
protected:
    HeldReleaseSession() : WorkbenchSessionTest(1200, 800) {}

    // One jog button (momentary) on coil 5, blue in both states.
    void SaveProject(int port) {
        TestProjectModel model;
        StartOnePlcProject(model, port);
        HmiTag coil = PeerTag(1, 1, "0X5", kHmiValueBool);
        coil.name = "点动前进";
        model.tags = {coil};
        HmiWidget jog;
        jog.id = 1;
        jog.page_id = 1;
        jog.type = kHmiWidgetButton;
        jog.tag_id = 1;
        jog.button_action = 3;
        jog.x = 140.0f;
        jog.y = 30.0f;
        jog.width = 160.0f;
        jog.height = 60.0f;
        jog.follow_theme = false;
        jog.state_backgrounds[0] = jog.state_backgrounds[1] = 0xFFE04020u;
        jog.state_foregrounds[0] = jog.state_foregrounds[1] = 0xFFFFFFFFu;
        jog.state_texts[0] = jog.state_texts[1] = "点动";
        model.widgets = {jog};
        model.next_widget_id = 2;
        model.next_tag_id = 2;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "jog.hmi", error)) << error;
    }

    // The same behind the users page: an operator "op1" and, on holding register 10, a value
    // change event bound to the language switch for administrators only.
    void SaveGuardedProject() {
        TestProjectModel model;
        std::string error;
        ASSERT_TRUE(OpenSessionProject(model, sandbox_.work() / "jog.hmi", error)) << error;
        HmiTag trigger = PeerTag(2, 1, "4X10", kHmiValueInt16);
        trigger.name = "工位状态";
        trigger.on_change = HmiMacroStep{10, 0, 0.0, 0, kHmiRoleAdministrator};
        model.tags.push_back(trigger);
        model.next_tag_id = 3;
        HmiAccessConfig access;
        access.enabled = true;
        access.accounts.push_back(hmi::MakeAccount("admin", "adminpassword1", kHmiRoleAdministrator));
        access.accounts.push_back(hmi::MakeAccount("op1", "operatorpass1", kHmiRoleOperator));
        ASSERT_TRUE(access.IsValid());
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "jog.hmi", error, access)) << error;
    }

    fs::path Audit() const { return sandbox_.work() / "action_history" / "jog.hmi.sqlite"; }
    bool AuditHas(const std::string& part, int level) const {
        for (const TraceRow& row : AuditRows(Audit()))
            if (row.level == level && row.message.find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST_F(HeldReleaseSession, AReleaseLostWithTheLinkIsWrittenWhenTheLinkReturns) {
    PymodbusPeer server(
        std::vector<std::string>{"--transport", "tcp", "--framer", "socket", "--port", "0", "--log-requests"});
    ASSERT_TRUE(server.ready);
    RequestLog requests(server.process);
    FaultRelay link(server.port);
    ASSERT_NE(link.port(), 0);
    SaveProject(link.port());
    running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "jog.hmi"});
    ASSERT_NE(display_->AwaitDrawnWindow(running_), 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitLog("device=线体PLC 在线", kProgramStepLimit)) << sandbox_.LogText();
    int x = 0, y = 0;
    ASSERT_TRUE(WaitUntil([&] { return CountColour(kJog, 12, &x, &y) > 3000; }, kProgramStepLimit));

    display_->Press(x + 80, y + 30);
    ASSERT_TRUE(requests.WaitFor("REQ 1 5 5 1", 10000)) << "pressed\n" << sandbox_.LogText();
    link.Cut();
    Pause(300);
    display_->Release();
    // Refused at the cut or sent into it and unanswered: either way told with its reason.
    ASSERT_TRUE(WaitUntil([&] { return AuditHas("点动前进 ← 0（设备 线体PLC），原因：", 2); }, kProgramStepLimit))
        << sandbox_.LogText();
    EXPECT_TRUE(AuditHas("输出可能仍为 ON", 2));
    Pause(300);
    Screenshot("held_release_owed");
    requests.Collect(200);
    EXPECT_FALSE(requests.Has("REQ 1 5 5 0")) << "nothing reached the PLC while the link was cut";

    const std::size_t before_restore = requests.lines().size();
    const auto restored = std::chrono::steady_clock::now();
    link.Restore();
    ASSERT_TRUE(requests.WaitFor("REQ 1 5 5 0", 10000)) << "the owed release\n" << sandbox_.LogText();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - restored).count();
    std::printf("release written %lld ms after the link returned (device time-out 1000 ms)\n",
                static_cast<long long>(took));
    EXPECT_TRUE(WaitUntil([&] { return AuditHas("已补写松开值：点动前进 ← 0", 0); }, kProgramStepLimit))
        << sandbox_.LogText();
    requests.Collect(1500);
    const std::vector<std::string>& lines = requests.lines();
    EXPECT_EQ(std::count(lines.begin() + static_cast<long>(before_restore), lines.end(), "REQ 1 5 5 1"), 0)
        << "the press is never sent again";
}

// Permissions on, an operator holds a jog; a PLC value change fires an event only an
// administrator may run, so the login prompt opens over the page and the GUI library takes the
// held button away. The jog's coil is back at 0 at the PLC without the operator letting go.
TEST_F(HeldReleaseSession, ALoginPromptOpenedByAPlcEventReleasesAHeldJog) {
    PymodbusPeer server(
        std::vector<std::string>{"--transport", "tcp", "--framer", "socket", "--port", "0", "--log-requests"});
    ASSERT_TRUE(server.ready);
    RequestLog requests(server.process);
    SaveProject(server.port);
    SaveGuardedProject();
    running_ = sandbox_.Start({"--locked-runtime", "--project", "jog.hmi"});
    ASSERT_NE(display_->AwaitDrawnWindow(running_), 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    // "启动" needs an operator: the login prompt opens; "op1" logs in, closes it and starts.
    Click(1014, 108);
    Click(196, 180);
    Type("op1");
    Click(196, 215);
    Type("operatorpass1");
    Click(95, 250);
    ASSERT_TRUE(AwaitLog("[HMI-Access] 登录成功 user=op1")) << sandbox_.LogText();
    Click(761, 74);
    Click(1014, 108);
    ASSERT_TRUE(AwaitLog("device=线体PLC 在线", kProgramStepLimit)) << sandbox_.LogText();
    int x = 0, y = 0;
    ASSERT_TRUE(WaitUntil([&] { return CountColour(kJog, 12, &x, &y) > 3000; }, kProgramStepLimit));

    display_->Press(x + 80, y + 30);
    ASSERT_TRUE(requests.WaitFor("REQ 1 5 5 1", 10000)) << "pressed\n" << sandbox_.LogText();
    // The PLC changes the watched register; the event is refused and the login prompt opens.
    const std::string write =
        "from pymodbus.client import ModbusTcpClient as C\n"
        "c = C('127.0.0.1', port=" +
        std::to_string(server.port) +
        ")\n"
        "c.connect()\n"
        "c.write_register(10, 7, slave=1)\n";
    const auto changed = std::chrono::steady_clock::now();
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + write + "\"").c_str()), 0);
    ASSERT_TRUE(requests.WaitFor("REQ 1 5 5 0", 10000)) << "released while the pointer still holds\n"
                                                        << sandbox_.LogText();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - changed).count();
    std::printf("release written %lld ms after the PLC changed the register (write limit 2000 ms)\n",
                static_cast<long long>(took));
    Screenshot("held_release_prompt");
    display_->Release();
    requests.Collect(1000);
    const std::vector<std::string>& lines = requests.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "REQ 1 5 5 0"), 1) << "one release";
    EXPECT_TRUE(AuditHas("松开（按住已中断）", 0));
}
