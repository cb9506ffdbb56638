// The locked production runtime on a desktop: a window manager on an Xvfb display of the test's
// own, Mesa's software OpenGL, a real PLC (pymodbus). Every change of the window's size keeps
// the program running and shows the whole page at the new size, and a lost display connection
// ends the program in order with the reason in its log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/modbus_peer/peer_engine_support.h"
#include "modbus/peer_process.h"
#include "model/project/project_model_test_support.h"
#include "model/settings/window_placement_settings.h"
#include "shell/workbench/display_break.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMaximized = "maximized_vert,maximized_horz";

class WindowSizeSession : public WorkbenchSessionTest<1280, 860> {
protected:
    WindowSizeSession() : WorkbenchSessionTest(900, 600) {}

    static void SetUpTestSuite() {
        WorkbenchSessionTest::SetUpTestSuite();
        manager_started_ = display_->ok() && display_->StartWindowManager();
    }

    // One PLC whose register the page shows in large digits.
    void SaveProject(int port) const {
        TestProjectModel model;
        model.NewProject();
        model.devices = {TcpDevice(1, port)};
        model.devices[0].name = "线体PLC";
        HmiTag level = PeerTag(1, 1, "4X10", kHmiValueInt16);
        level.name = "液位";
        model.tags = {level};
        model.pages.resize(1);
        model.pages[0].id = 1;
        HmiWidget number;
        number.id = 1;
        number.page_id = 1;
        number.type = kHmiWidgetNumericDisplay;
        number.x = 40.0f;
        number.y = 40.0f;
        number.width = 320.0f;
        number.height = 90.0f;
        number.font_size = 48.0f;
        number.tag_id = 1;
        model.widgets = {number};
        model.next_widget_id = 2;
        model.next_tag_id = 2;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "line.hmi", error)) << error;
    }

    // The locked runtime of the saved project on the shared display, reading the PLC: its
    // window, or 0 when it was not drawn or did not start reading.
    unsigned long StartRuntime(int port) {
        SaveProject(port);
        running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "line.hmi"});
        const unsigned long window = display_->AwaitDrawnWindow(running_);
        return window != 0 && AwaitLog("start device=线体PLC") ? window : 0;
    }

    bool Alive() const { return running_ > 0 && waitpid(running_, nullptr, WNOHANG) == 0; }

    // Pure black is the empty screen: a client area the frames did not reach at its new size.
    // The pointer's outline, a few pixels, is black too.
    static constexpr int kPointerOutline = 64;
    static int UndrawnPixels(const ScreenArea& client) {
        int undrawn = 0;
        for (const std::uint32_t pixel : display_->Region(client)) undrawn += (pixel & 0xFFFFFF) == 0 ? 1 : 0;
        return undrawn;
    }

    static inline bool manager_started_ = false;
};

// Both register conventions: the value lands where the tag reads it.
void WriteLevel(int port, int value) {
    const std::string text = std::to_string(value);
    PeerProcess process({"/usr/bin/mbpoll", "-m", "tcp", "-a", "1", "-0", "-t", "4", "-p", std::to_string(port), "-r",
                         "9", "127.0.0.1", text, text});
    process.readToEnd(10000);
}

}  // namespace

TEST_F(WindowSizeSession, EverySizeChangeKeepsTheRuntimeAndShowsTheWholePage) {
    ASSERT_TRUE(manager_started_) << "openbox did not start";
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    const unsigned long window = StartRuntime(server.port);
    ASSERT_NE(window, 0u) << sandbox_.output() << sandbox_.LogText();

    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"maximize", [&] { display_->ChangeWindowState(window, true, kMaximized); }},
        {"restore", [&] { display_->ChangeWindowState(window, false, kMaximized); }},
        {"grow", [&] { display_->MoveAndResize(window, 10, 30, 1200, 800); }},
        {"shrink", [&] { display_->MoveAndResize(window, 10, 30, 640, 420); }},
        {"full_screen", [&] { display_->ChangeWindowState(window, true, "fullscreen"); }},
        {"leave_full_screen", [&] { display_->ChangeWindowState(window, false, "fullscreen"); }},
        {"minimise_and_restore",
         [&] {
             display_->Minimise(window);
             Pause(300);
             display_->Activate(window);
         }},
        {"maximize_again", [&] { display_->ChangeWindowState(window, true, kMaximized); }},
    };
    int level = 100;
    for (const auto& [name, change] : steps) {
        change();
        EXPECT_TRUE(AwaitStillScreen()) << name;
        ASSERT_TRUE(Alive()) << "ended after " << name << "\n" << sandbox_.output();
        const ScreenArea client = display_->Geometry(window);
        ASSERT_GT(client.right - client.left, 0) << name;
        // A value that changes after the size did is drawn into the new picture, part by part.
        const std::vector<std::uint32_t> before = display_->Region(client);
        WriteLevel(server.port, ++level);
        EXPECT_TRUE(WaitUntil([&] { return display_->Region(client) != before; }, kProgramStepLimit))
            << "the new value was not shown after " << name;
        EXPECT_TRUE(AwaitStillScreen()) << name;
        EXPECT_LE(UndrawnPixels(client), kPointerOutline) << "parts of the window undrawn after " << name;
        Screenshot("window_size_" + name);
    }
    ASSERT_TRUE(Alive()) << sandbox_.output();
    const std::string log = sandbox_.LogText();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_EQ(log.find("HMI-Window"), std::string::npos) << log;
    EXPECT_EQ(CloseAndWait(window), 0);
}

TEST_F(WindowSizeSession, ALostDisplayEndsTheProgramInOrderWithItsReasonLogged) {
    auto own_display = std::make_unique<VirtualDisplay>(800, 600);
    ASSERT_TRUE(own_display->ok());
    sandbox_.set_display(own_display->name());
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    SaveProject(server.port);
    running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "line.hmi"});
    ASSERT_NE(own_display->AwaitDrawnWindow(running_), 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitLog("start device=线体PLC")) << sandbox_.LogText();

    own_display.reset();
    const pid_t pid = running_;
    running_ = -1;
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0) << sandbox_.output();
    const std::string log = sandbox_.LogText();
    const std::size_t lost = log.find("[ERROR] [HMI-Window] display connection to ");
    ASSERT_NE(lost, std::string::npos) << log;
    EXPECT_NE(log.find("[WARN] [HMI] standalone exit after the display connection was lost", lost), std::string::npos)
        << log;
    EXPECT_EQ(log.find("standalone normal exit"), std::string::npos) << log;
}

// Under a window manager the window's state is asked of the display server too. A connection
// that breaks in the middle of a frame's size request answers nothing from then on: the program
// ends in order and saves the placement the window last had (maximised, over its normal size and
// place), not what an unanswered request left.
TEST_F(WindowSizeSession, AConnectionBrokenInARequestEndsInOrderAndSavesTheKnownPlacement) {
    ASSERT_TRUE(manager_started_) << "openbox did not start";
    const fs::path break_marker = sandbox_.root() / "break-display-now";
    BreakDisplayWhenMarked(sandbox_, break_marker);
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    const unsigned long window = StartRuntime(server.port);
    ASSERT_NE(window, 0u) << sandbox_.output() << sandbox_.LogText();
    display_->MoveAndResize(window, 40, 50, 820, 540);
    ASSERT_TRUE(AwaitStillScreen());
    const ScreenArea client = display_->Geometry(window);
    display_->ChangeWindowState(window, true, kMaximized);
    ASSERT_TRUE(AwaitStillScreen());

    WriteText(break_marker, "");
    // A value that changes asks for a frame, and the frame for the window's size.
    WriteLevel(server.port, 7);
    const pid_t pid = std::exchange(running_, -1);
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0) << sandbox_.output();
    const std::string log = sandbox_.LogText();
    EXPECT_NE(log.find("[ERROR] [HMI-Window] display connection to "), std::string::npos) << log;
    EXPECT_NE(log.find("[WARN] [HMI] standalone exit after the display connection was lost"), std::string::npos) << log;
    const HmiWindowPlacement written = ReadWindowPlacement(settings(), false);
    EXPECT_EQ(written.x, client.left);
    EXPECT_EQ(written.y, client.top);
    EXPECT_EQ(written.width, client.right - client.left);
    EXPECT_EQ(written.height, client.bottom - client.top);
    EXPECT_TRUE(written.maximized);
}
