// The locked production runtime against a pymodbus server that goes away: the button bound to
// the coil shows the unknown state once no valid data comes, a press is told failed near the
// button and in the action trace in the operator's words, and when the server is back nothing
// of the failed press is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "comm/modbus_peer/peer_engine_support.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "runtime/runtime_test_support.h"
#include "shell/workbench/action_audit.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_sandbox.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Screen colours are 0xRRGGBB; widget colours are packed 0xAABBGGRR.
constexpr std::uint32_t kButton = 0x2040E0;
constexpr std::uint32_t kUnknownFill = 0x40444A;
constexpr std::uint32_t kStopButton = 0x8C3333;

std::uint32_t Packed(std::uint32_t rgb) {
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

class WriteFailureSession : public WorkbenchSessionTest<1280, 860> {
protected:
    WriteFailureSession() : WorkbenchSessionTest(1200, 800) {}

    // A lamp and a "set ON" button on the coil, the button blue in both states.
    void SaveProject(int port) {
        TestProjectModel model;
        StartOnePlcProject(model, port);
        HmiTag coil = PeerTag(1, 1, "0X5", kHmiValueBool);
        coil.name = "泵启动";
        model.tags = {coil};
        HmiWidget lamp;
        lamp.id = 1;
        lamp.page_id = 1;
        lamp.type = kHmiWidgetLamp;
        lamp.tag_id = 1;
        lamp.x = lamp.y = 20.0f;
        lamp.width = lamp.height = 80.0f;
        lamp.follow_theme = false;
        model.widgets.push_back(lamp);
        HmiWidget button = lamp;
        button.id = 2;
        button.type = kHmiWidgetButton;
        button.button_action = 0;
        button.x = 140.0f;
        button.y = 30.0f;
        button.width = 160.0f;
        button.height = 60.0f;
        button.font_size = 22.0f;
        button.state_texts[0] = "关闭";
        button.state_texts[1] = "打开";
        button.state_backgrounds[0] = button.state_backgrounds[1] = Packed(kButton);
        button.state_foregrounds[0] = button.state_foregrounds[1] = 0xFFFFFFFFu;
        model.widgets.push_back(button);
        model.next_widget_id = 3;
        model.next_tag_id = 2;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "page.hmi", error)) << error;
    }

    // Pixels of the colour (within a small step of each channel), and where the first one is.
    static int Count(std::uint32_t rgb, int* x = nullptr, int* y = nullptr) { return CountColour(rgb, 12, x, y); }

    fs::path Audit() const { return sandbox_.work() / "action_history" / "page.hmi.sqlite"; }
};

}  // namespace

TEST_F(WriteFailureSession, APressWhileThePlcIsGoneIsToldFailedAndNeverReplayed) {
    auto server = std::make_unique<PymodbusPeer>(
        std::vector<std::string>{"--transport", "tcp", "--framer", "socket", "--port", "0", "--log-requests"});
    ASSERT_TRUE(server->ready);
    const int port = server->port;
    SaveProject(port);
    running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "page.hmi"});
    ASSERT_NE(display_->AwaitDrawnWindow(running_), 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitLog("device=线体PLC 在线", kProgramStepLimit)) << sandbox_.LogText();
    int button_x = 0, button_y = 0;
    ASSERT_TRUE(WaitUntil([&] { return Count(kButton, &button_x, &button_y) > 3000; }, kProgramStepLimit))
        << "the button shows its state";

    server.reset();
    EXPECT_TRUE(WaitUntil([&] { return Count(kButton) == 0 && Count(kUnknownFill) > 3000; }, kProgramStepLimit))
        << "without valid data the button shows the unknown state, not its OFF face";
    Screenshot("write_failure_unknown");

    Click(button_x + 80, button_y + 30, 0);
    std::vector<TraceRow> rows;
    const auto failed = [&] {
        rows = AuditRows(Audit());
        return !rows.empty() && rows.back().level == 2;
    };
    ASSERT_TRUE(WaitUntil(failed, kProgramStepLimit)) << sandbox_.LogText();
    const TraceRow& failure = rows.back();
    EXPECT_EQ(failure.source, "控件 #2");
    for (const char* part : {"写入失败", "泵启动 ← 1", "设备 线体PLC", "连接被拒绝", "未重发"})
        EXPECT_NE(failure.message.find(part), std::string::npos) << part << " in " << failure.message;
    EXPECT_EQ(failure.message.find("ms 内未收到"), std::string::npos) << "told by the write's own answer";
    Pause(600);
    Screenshot("write_failure_tooltip");

    int stop_x = 0, stop_y = 0;
    ASSERT_GT(Count(kStopButton, &stop_x, &stop_y), 500) << "the ribbon's run switch";
    // "日志" is the second small button right of the run switch.
    Click(stop_x + 170, stop_y + 12, 800);
    Screenshot("write_failure_trace");

    auto back = std::make_unique<PymodbusPeer>(std::vector<std::string>{
        "--transport", "tcp", "--framer", "socket", "--port", std::to_string(port), "--log-requests"});
    ASSERT_TRUE(back->ready);
    RequestLog requests(back->process);
    EXPECT_TRUE(requests.WaitFor("REQ 1 1 5 1", 15000)) << "polling resumes\n" << sandbox_.LogText();
    requests.Collect(2000);
    for (const char* write : {"REQ 1 5 5 1", "REQ 1 5 5 0"})
        EXPECT_FALSE(requests.Has(write)) << "the failed press is not sent again";
}
