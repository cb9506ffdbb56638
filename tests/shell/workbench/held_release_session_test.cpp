// The locked production runtime against a pymodbus server behind a link that is cut while an
// operator holds a jog button: the release that fails is told with the output possibly on,
// written as soon as the link is back, and told again when the PLC confirmed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comm/modbus_peer/peer_engine_support.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "shell/workbench/action_audit.h"
#include "shell/workbench/link_relay.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"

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
    LinkRelay link(server.port);
    ASSERT_NE(link.port(), 0);
    SaveProject(link.port());
    running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "jog.hmi"});
    ASSERT_NE(display_->AwaitDrawnWindow(running_, 0, 0), 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitLog("device=线体PLC 在线", kProgramStepLimit)) << sandbox_.LogText();
    int x = 0, y = 0;
    ASSERT_TRUE(WaitUntil([&] { return CountColour(kJog, 12, &x, &y) > 3000; }, kProgramStepLimit));

    display_->Press(x + 80, y + 30);
    ASSERT_TRUE(requests.WaitFor("REQ 1 5 5 1", 10000)) << "pressed\n" << sandbox_.LogText();
    link.Cut();
    Pause(300);
    display_->Release();
    ASSERT_TRUE(WaitUntil([&] { return AuditHas("松开写入失败：点动前进 ← 0", 2); }, kProgramStepLimit))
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
