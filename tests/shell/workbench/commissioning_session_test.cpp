// The commissioning windows on the real workbench on an Xvfb display of the test's own: the
// compile window of a project with a blocking error and a warning, its locate button, and the
// diagnostics window of a run that polls a pymodbus server. Positions are those of a 1000 x 700
// window at the screen's top left corner. Each step leaves a screenshot in the build folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "checks/check_issues.h"
#include "checks/project_checker.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "model/project/project_model_test_support.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"
#include "vision/vision_key_tables.h"

namespace {

class CommissioningSession : public WorkbenchSessionTest<1200, 800> {
protected:
    CommissioningSession() : WorkbenchSessionTest(1000, 700) {}

    enum class Hue { Red, Amber, Green };

    // How many pixels of the rectangle are reddish (errors, failures), amber (warnings) or green
    // (healthy).
    static int CountPixels(int left, int top, int right, int bottom, Hue hue) {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        int count = 0;
        for (int y = top; y < bottom && y < height; ++y) {
            for (int x = left; x < right && x < width; ++x) {
                const std::uint32_t pixel =
                    screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
                const int r = static_cast<int>((pixel >> 16) & 0xFF);
                const int g = static_cast<int>((pixel >> 8) & 0xFF);
                const int b = static_cast<int>(pixel & 0xFF);
                const bool hit = hue == Hue::Amber ? (r > 120 && g > 70 && g < r - 20 && b < g - 30) && g > r / 2
                                 : hue == Hue::Red ? (r > 120 && g < r / 2 + 20 && b < r / 2)
                                                   : (g > 90 && g > r + 40 && g > b + 20);
                count += hit ? 1 : 0;
            }
        }
        return count;
    }
};

TEST_F(CommissioningSession, CompileWindowShowsTheErrorTheWarningAndTheVerdict) {
    {
        TestProjectModel model;
        model.NewProject();
        HmiWidget widget;
        widget.id = 5;
        widget.page_id = 1;
        widget.type = 1;
        widget.name = "流量显示";
        widget.tag_id = 99;  // no such tag: blocks the run
        model.widgets.push_back(widget);
        HmiLocalizedText unused;
        unused.id = 1;
        unused.key = "unused.caption";
        unused.chinese = "未使用";
        model.localized_texts.push_back(unused);  // used by nothing: a warning only
        HmiDevice device;
        device.name = "灌装线PLC";
        device.model = "XD5E-30T";
        device.driver_id = "xinje.xd5e.modbus";
        device.host = "127.0.0.1";
        model.devices.push_back(device);
        const std::map<std::string, double> no_vision_keys;  // no vision snapshot, as a fresh program has
        const std::vector<HmiPrecheckIssue> issues =
            PrecheckProjectModel(model, HmiVisionKeyTables{no_vision_keys, no_vision_keys});
        bool error = false, warning = false;
        for (const HmiPrecheckIssue& issue : issues) {
            error = error || issue.severity == 0;
            warning = warning || issue.severity == 1;
        }
        ASSERT_TRUE(error && warning) << issues.size();
        std::string message;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "blocked.hmi", message)) << message;
    }
    running_ = sandbox_.Start({"--project", "blocked.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Screenshot("commissioning-0-editor");

    // "工程" / "工程预检与编译" opens the window with a fresh run.
    ChooseMenuItem(122, 14, 150, 47);
    // The red verdict "不可运行：请先处理错误" with its counts, a red "错误" row and an amber "警告" row.
    EXPECT_TRUE(WaitUntil([] { return CountPixels(72, 176, 240, 194, Hue::Red) > 20; }, kProgramStepLimit))
        << "no red verdict";
    Screenshot("commissioning-1-compile");
    EXPECT_GT(CountPixels(74, 261, 138, 279, Hue::Red), 10) << "no error row";
    EXPECT_GT(CountPixels(74, 283, 138, 301, Hue::Amber), 10) << "no warning row";
    EXPECT_LT(CountPixels(74, 305, 138, 520, Hue::Red) + CountPixels(74, 305, 138, 520, Hue::Amber), 5)
        << "only two findings";

    // "设备与数据" / "设备包目录" and "设备包报告" show over it.
    ChooseMenuItem(283, 14, 300, 70);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("commissioning-3-catalogue");
    ChooseMenuItem(283, 14, 300, 93);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("commissioning-4-device-report");
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

TEST_F(CommissioningSession, DiagnosticsShowTheLaneAndTheTagsOfARunPollingPymodbus) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    {
        TestProjectModel model;
        model.NewProject();
        HmiDevice device = TcpDevice(1, server.port);
        device.name = "诊断PLC";
        model.devices.push_back(device);
        model.tags = {PeerTag(1, 1, "4X10", 1), PeerTag(2, 1, "4X11", 1, false)};
        model.tags[0].name = "流量";
        model.tags[1].name = "压力";
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "polled.hmi", error)) << error;
    }
    running_ = sandbox_.Start({"--runtime", "--auto-start", "--project", "polled.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitLog("[HMI-Modbus] device=诊断PLC 在线")) << sandbox_.LogText();

    // "工具" / "通信诊断".
    ChooseMenuItem(443, 14, 468, 93);
    // The write state of a device with a writable tag and no acceptance is the orange lock.
    EXPECT_TRUE(WaitUntil([] { return CountPixels(0, 80, 1000, 700, Hue::Amber) > 30; }, kProgramStepLimit))
        << "no locked write state";
    Screenshot("commissioning-2-diagnostics");

    // "工具" / "运行维护看板" over it: the polled device's row reads "正常" in green, and so
    // does the hint.
    ChooseMenuItem(443, 14, 468, 70);
    EXPECT_TRUE(WaitUntil([] { return CountPixels(880, 272, 975, 291, Hue::Green) > 10; }, kProgramStepLimit))
        << "no healthy device row";
    Screenshot("commissioning-5-maintenance-board");
    EXPECT_GT(CountPixels(70, 324, 730, 343, Hue::Green), 50) << "no all-clear hint";
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

}  // namespace
