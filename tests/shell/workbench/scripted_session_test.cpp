// Whole sessions on the real workbench, driven as a user would with the pointer and the keys on
// an Xvfb display of the test's own: a project from the new-project wizard saved through the
// in-app dialog and reopened by a second start, and a locked runtime given a pseudo-terminal as
// its port. Positions are those of a 1000 x 700 window at the screen's top left corner.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/device_session.h"
#include "app/runtime_hmi.h"
#include "model/storage/backup_policy.h"
#include "model/storage/backup_policy.h"
#include "platform/ini_store.h"
#include "shell/actions/socat_pty_pair.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
namespace fs = std::filesystem;

constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 700;

// The project a file holds, as the workbench would open it.
ProjectSnapshot OpenedContent(const fs::path& file)
{
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    std::string error;
    EXPECT_TRUE(hmi.OpenProject(file, error)) << file << ": " << error;
    return hmi.CaptureSnapshot();
}

class ScriptedSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<VirtualDisplay>(1200, 800); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
        sandbox_.set_display(display_->name());
        fs::create_directories(sandbox_.config());
        const fs::path settings = sandbox_.config() / "hmi_settings.ini";
        for (const char* section : {"EditorWindow", "RuntimeWindow"}) {
            hmi::platform::WriteIniInteger(settings, section, "X", 0);
            hmi::platform::WriteIniInteger(settings, section, "Y", 0);
            hmi::platform::WriteIniInteger(settings, section, "Width", kWindowWidth);
            hmi::platform::WriteIniInteger(settings, section, "Height", kWindowHeight);
        }
    }

    // A workbench left running by a failed step is killed.
    void TearDown() override
    {
        if (running_ > 0)
            WaitForExit(running_, milliseconds(0));
    }

    // Starts the workbench and waits for its window and its first drawn frames.
    unsigned long StartAndAwaitWindow(const std::vector<std::string>& arguments, pid_t& pid)
    {
        pid = running_ = sandbox_.Start(arguments);
        const unsigned long window = display_->AwaitDrawnWindow(pid, 0, 0);
        Pause(500);
        return window;
    }

    static void Pause(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

    static void Click(int x, int y, int settle_ms = 500)
    {
        display_->Click(x, y);
        Pause(settle_ms);
    }

    // Letters and digits, one key at a time, with the pointer kept over the window.
    static void Type(const std::string& text)
    {
        for (const char letter : text)
            display_->Key(std::string(1, letter));
    }

    bool LogShows(const std::string& text) const { return sandbox_.LogText().find(text) != std::string::npos; }

    std::optional<int> CloseAndWait(unsigned long window, pid_t pid)
    {
        EXPECT_TRUE(display_->RequestClose(window));
        running_ = -1;
        return WaitForExit(pid, seconds(15));
    }

    // Answers the in-app save dialog: a name typed into its file name field, then Enter.
    void SaveAs(const std::string& stem)
    {
        Pause(800);
        Type(stem);
        display_->Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(sandbox_.work() / (stem + ".hmi")); }, seconds(10)))
            << stem << ".hmi was not written\n"
            << sandbox_.LogText();
        Pause(300);
    }

    static std::unique_ptr<VirtualDisplay> display_;
    WorkbenchSandbox sandbox_;
    pid_t running_ = -1;
};

std::unique_ptr<VirtualDisplay> ScriptedSession::display_;

}  // namespace

TEST_F(ScriptedSession, WizardProjectIsSavedReopenedAndHandedOver)
{
    pid_t pid = -1;
    unsigned long window = StartAndAwaitWindow({"--new"}, pid);
    ASSERT_NE(window, 0u) << sandbox_.output();

    // The command bar's first button opens the wizard (the blank project is unchanged, so the
    // guard lets it go): template "设备控制", canvas "800 × 480 · 标准 HMI", then "创建".
    Click(28, 54, 800);
    Click(260, 336);
    Click(450, 409, 700);
    Click(290, 492);
    Click(259, 579, 800);
    // Ctrl+S asks for a file: the project has never been saved.
    display_->Key("ctrl+s");
    ASSERT_NO_FATAL_FAILURE(SaveAs("demo"));
    EXPECT_EQ(CloseAndWait(window, pid), 0) << "the saved project still counted as changed";

    const fs::path saved = sandbox_.work() / "demo.hmi";
    const ProjectSnapshot content = OpenedContent(saved);
    {
        RuntimeHmi expected(hmi::CreateDeviceSession);
        std::string message;
        ASSERT_TRUE(expected.CreateProjectOnCanvas(3, 800.0f, 480.0f, true, message)) << message;
        std::string error;
        ASSERT_TRUE(expected.SaveProject(sandbox_.root() / "expected.hmi", error, HmiBackupPolicy{})) << error;
    }
    EXPECT_TRUE(content == OpenedContent(sandbox_.root() / "expected.hmi"))
        << "the file is not the machine-control template at 800 x 480";
    ASSERT_FALSE(content.pages.empty());
    for (const HmiPage& page : content.pages) {
        EXPECT_EQ(page.design_width, 800.0f);
        EXPECT_EQ(page.design_height, 480.0f);
    }
    EXPECT_FALSE(content.widgets.empty());

    // A second start hands the saved file to the running workbench, which opens it; saved again
    // under another name through "文件" / "组态工程另存为…", it holds the same project.
    window = StartAndAwaitWindow({"--new"}, pid);
    ASSERT_NE(window, 0u) << sandbox_.output();
    EXPECT_EQ(sandbox_.Run({"--project", "demo.hmi"}, seconds(10)), 0);
    ASSERT_TRUE(WaitUntil([&] { return LogShows("project hand-over switched path=" + saved.string()); }, seconds(10)))
        << sandbox_.LogText();
    Pause(500);
    Click(30, 14);
    Click(60, 172);
    ASSERT_NO_FATAL_FAILURE(SaveAs("reopened"));
    EXPECT_TRUE(OpenedContent(sandbox_.work() / "reopened.hmi") == content)
        << "the reopened project differs from the saved one";
    EXPECT_EQ(CloseAndWait(window, pid), 0);
}

TEST_F(ScriptedSession, LockedRuntimeStoresAPseudoTerminalAsItsPort)
{
    {
        RuntimeHmi hmi(hmi::CreateDeviceSession);
        hmi.NewProject();
        HmiDevice device;
        device.id = 4;
        device.name = "Line RTU";
        device.transport = kHmiTransportModbusRtu;
        device.serial_port = "COM1";
        hmi.devices.push_back(device);
        hmi.next_device_id = 5;
        std::string error;
        ASSERT_TRUE(hmi.SaveProject(sandbox_.work() / "rtu.hmi", error, HmiBackupPolicy{})) << error;
    }
    SocatPtyPair pty(sandbox_.root());
    ASSERT_TRUE(pty.started()) << "socat did not start";
    const std::string port = pty.first_device();

    // The port given on the command line is applied at start; "运行设置" / "PLC 串口…" opens the
    // port dialog with it chosen, and "保存并进入运行" stores it.
    pid_t pid = -1;
    const unsigned long window =
        StartAndAwaitWindow({"--locked-runtime", "--serial-port", port, "--project", "rtu.hmi"}, pid);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(WaitUntil([&] { return LogShows("runtime serial override device=4 port=" + port); }, seconds(5)))
        << sandbox_.LogText();
    Click(504, 14);
    Click(520, 71, 800);
    Click(386, 461);
    ASSERT_TRUE(WaitUntil([&] { return LogShows("runtime serial setting=" + port); }, seconds(10)))
        << sandbox_.LogText();
    EXPECT_EQ(CloseAndWait(window, pid), 0);

    const fs::path runtime_settings = sandbox_.config() / "hmi_runtime.ini";
    EXPECT_EQ(hmi::platform::ReadIniInt(runtime_settings, "Runtime", "PortConfigured", 0), 1);
    EXPECT_EQ(hmi::platform::ReadIniInt(runtime_settings, "Runtime", "SerialDeviceId", 0), 4);
    EXPECT_EQ(hmi::platform::ReadIniString(runtime_settings, "Runtime", "SerialPort", "", 260), port);
    EXPECT_EQ(sandbox_.LogText().find("start device="), std::string::npos) << "started without --auto-start";
    EXPECT_EQ(OpenedContent(sandbox_.work() / "rtu.hmi").devices.at(0).serial_port, "COM1")
        << "the project file was changed";
}
