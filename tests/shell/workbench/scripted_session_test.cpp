// Whole sessions on the real workbench, driven as a user would with the pointer and the keys on
// an Xvfb display of the test's own: a project from the new-project wizard saved through the
// in-app dialog and reopened by a second start, and a locked runtime given a pseudo-terminal as
// its port. Positions are those of a 1000 x 700 window at the screen's top left corner.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/project/project_model_test_support.h"
#include "platform/ini_store.h"
#include "shell/actions/socat_pty_pair.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

using std::chrono::seconds;
namespace fs = std::filesystem;

// The project a file holds, as the workbench would open it.
ProjectSnapshot OpenedContent(const fs::path& file) {
    TestProjectModel model;
    std::string error;
    EXPECT_TRUE(OpenSessionProject(model, file, error)) << file << ": " << error;
    return model.CaptureSnapshot();
}

// The square of 24 pixels around a point.
ScreenArea Around(int x, int y) { return {x - 12, y - 12, x + 12, y + 12}; }

class ScriptedSession : public WorkbenchSessionTest<1200, 800> {
protected:
    ScriptedSession() : WorkbenchSessionTest(1000, 700) {}

    // Starts the workbench and waits for its window, drawn as far as the point (x, y).
    unsigned long StartAndAwaitWindow(const std::vector<std::string>& arguments, int x, int y) {
        running_ = sandbox_.Start(arguments);
        const unsigned long window = display_->AwaitDrawnWindow(running_);
        // The screen is black where nothing was drawn yet.
        const auto drawn = [&] {
            const std::vector<std::uint32_t> area = display_->Region(Around(x, y));
            return std::any_of(area.begin(), area.end(), [](std::uint32_t pixel) { return pixel != 0; });
        };
        EXPECT_TRUE(WaitUntil(drawn, kProgramStepLimit)) << "nothing drawn at " << x << ", " << y;
        return window;
    }

    // Answers the in-app save dialog that `open` brings up: once the dialog is drawn, a name is
    // typed into its file name field, which has the keyboard from the dialog's first frame, then
    // Enter.
    void SaveAs(const std::function<bool()>& open, const std::string& stem) {
        ASSERT_TRUE(open()) << "no save dialog";
        Type(stem);
        display_->Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(sandbox_.work() / (stem + ".hmi")); }, kProgramStepLimit))
            << stem << ".hmi was not written\n"
            << sandbox_.LogText();
    }
};

}  // namespace

TEST_F(ScriptedSession, WizardProjectIsSavedReopenedAndHandedOver) {
    unsigned long window = StartAndAwaitWindow({"--new"}, 28, 54);
    ASSERT_NE(window, 0u) << sandbox_.output();

    // The command bar's first button opens the wizard (the blank project is unchanged, so the
    // guard lets it go): template "设备控制", canvas "800 × 480 · 标准 HMI", then "创建". Each
    // step waits for what the click opens, selects or closes to be drawn.
    ASSERT_TRUE(display_->ClickAndAwaitChange(28, 54, Around(260, 336))) << "no wizard";
    ASSERT_TRUE(display_->ClickAndAwaitChange(260, 336, Around(260, 336))) << "template not chosen";
    ASSERT_TRUE(display_->ClickAndAwaitChange(450, 409, Around(290, 492))) << "no list of canvases";
    ASSERT_TRUE(display_->ClickAndAwaitChange(290, 492, Around(290, 492))) << "canvas not chosen";
    ASSERT_TRUE(display_->ClickAndAwaitChange(259, 579, Around(260, 336))) << "the wizard stayed";
    // Ctrl+S asks for a file: the project has never been saved.
    ASSERT_NO_FATAL_FAILURE(SaveAs([&] { return display_->KeyAndAwaitChange("ctrl+s", kShadedStrip); }, "demo"));
    EXPECT_EQ(CloseAndWait(window), 0) << "the saved project still counted as changed";

    const fs::path saved = sandbox_.work() / "demo.hmi";
    const ProjectSnapshot content = OpenedContent(saved);
    {
        // What the wizard makes of the machine-control template on an 800 x 480 canvas.
        TestProjectModel expected;
        expected.CreateFromTemplate(3);
        std::string message;
        ASSERT_TRUE(expected.ConfigureCanvas(800.0f, 480.0f, true, message)) << message;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(expected, sandbox_.root() / "expected.hmi", error)) << error;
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
    window = StartAndAwaitWindow({"--new"}, 30, 14);
    ASSERT_NE(window, 0u) << sandbox_.output();
    EXPECT_EQ(sandbox_.Run({"--project", "demo.hmi"}, kProgramStepLimit), 0);
    ASSERT_TRUE(AwaitLog("project hand-over switched path=" + saved.string(), kProgramStepLimit)) << sandbox_.LogText();
    ASSERT_TRUE(display_->ClickAndAwaitChange(30, 14, Around(60, 172))) << "no file menu";
    ASSERT_NO_FATAL_FAILURE(SaveAs([&] { return display_->ClickAndAwaitChange(60, 172, kShadedStrip); }, "reopened"));
    EXPECT_TRUE(OpenedContent(sandbox_.work() / "reopened.hmi") == content)
        << "the reopened project differs from the saved one";
    EXPECT_EQ(CloseAndWait(window), 0);
}

// A user of an installed program, whose program folder is not theirs (as /usr/lib/rididod is no
// user's): the appearance the wizard sets is kept in the user's data folder, where the next start
// reads it, and nothing is made in the program folder.
TEST_F(ScriptedSession, AppearanceOfAUserOfAnInstalledProgramIsKept) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "giving the program folder away needs root";
    fs::remove_all(sandbox_.config());
    ASSERT_EQ(::chown(sandbox_.app().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const fs::path data_config = sandbox_.root() / "data" / "Vozura" / "Rididod" / "config";
    fs::create_directories(data_config);
    fs::permissions(data_config, fs::perms::owner_all);
    for (const char* section : {"EditorWindow", "RuntimeWindow"}) {
        hmi::platform::WriteIniInteger(data_config / "hmi_settings.ini", section, "X", 0);
        hmi::platform::WriteIniInteger(data_config / "hmi_settings.ini", section, "Y", 0);
        hmi::platform::WriteIniInteger(data_config / "hmi_settings.ini", section, "Width", 1000);
        hmi::platform::WriteIniInteger(data_config / "hmi_settings.ini", section, "Height", 700);
    }
    // A dark scheme chosen before: the wizard offers it and sets it again, which marks it changed.
    hmi::platform::WriteIniInteger(data_config / "hmi_appearance.ini", "Appearance", "Preset", 1);

    const unsigned long window = StartAndAwaitWindow({"--new"}, 28, 54);
    ASSERT_NE(window, 0u) << sandbox_.output();
    // The wizard as the session above goes through it.
    ASSERT_TRUE(display_->ClickAndAwaitChange(28, 54, Around(260, 336))) << "no wizard";
    ASSERT_TRUE(display_->ClickAndAwaitChange(260, 336, Around(260, 336))) << "template not chosen";
    ASSERT_TRUE(display_->ClickAndAwaitChange(450, 409, Around(290, 492))) << "no list of canvases";
    ASSERT_TRUE(display_->ClickAndAwaitChange(290, 492, Around(290, 492))) << "canvas not chosen";
    ASSERT_TRUE(display_->ClickAndAwaitChange(259, 579, Around(260, 336))) << "the wizard stayed";
    ASSERT_NO_FATAL_FAILURE(SaveAs([&] { return display_->KeyAndAwaitChange("ctrl+s", kShadedStrip); }, "demo"));
    EXPECT_EQ(CloseAndWait(window), 0);

    EXPECT_FALSE(fs::exists(sandbox_.config())) << "the program folder got a config/";
    EXPECT_TRUE(fs::is_directory(data_config.parent_path() / "logs")) << "the log is not in the user's data folder";
    EXPECT_EQ(hmi::platform::ReadIniInt(data_config / "hmi_appearance.ini", "Appearance", "Preset", -1), 1);
    EXPECT_EQ(hmi::platform::ReadIniInt(data_config / "hmi_appearance.ini", "Appearance", "Scale", -1), 100)
        << "the appearance was not saved by this run";
}

TEST_F(ScriptedSession, LockedRuntimeStoresAPseudoTerminalAsItsPort) {
    {
        TestProjectModel model;
        model.NewProject();
        HmiDevice device;
        device.id = 4;
        device.name = "Line RTU";
        device.transport = kHmiTransportModbusRtu;
        device.serial_port = "COM1";
        model.devices.push_back(device);
        model.next_device_id = 5;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "rtu.hmi", error)) << error;
    }
    SocatPtyPair pty(sandbox_.root());
    ASSERT_TRUE(pty.started()) << "socat did not start";
    const std::string port = pty.first_device();

    // The port given on the command line is applied at start; "运行设置" / "PLC 串口…" opens the
    // port dialog with it chosen, and "保存并进入运行" stores it.
    const unsigned long window =
        StartAndAwaitWindow({"--locked-runtime", "--serial-port", port, "--project", "rtu.hmi"}, 504, 14);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitLog("runtime serial override device=4 port=" + port, kProgramStepLimit)) << sandbox_.LogText();
    ASSERT_TRUE(display_->ClickAndAwaitChange(504, 14, Around(520, 71))) << "no run settings menu";
    ASSERT_TRUE(display_->ClickAndAwaitChange(520, 71, Around(386, 461))) << "no port dialog";
    display_->Click(386, 461);
    ASSERT_TRUE(AwaitLog("runtime serial setting=" + port, kProgramStepLimit)) << sandbox_.LogText();
    EXPECT_EQ(CloseAndWait(window), 0);

    const fs::path runtime_settings = sandbox_.config() / "hmi_runtime.ini";
    EXPECT_EQ(hmi::platform::ReadIniInt(runtime_settings, "Runtime", "PortConfigured", 0), 1);
    EXPECT_EQ(hmi::platform::ReadIniInt(runtime_settings, "Runtime", "SerialDeviceId", 0), 4);
    EXPECT_EQ(hmi::platform::ReadIniString(runtime_settings, "Runtime", "SerialPort", "", 260), port);
    EXPECT_EQ(sandbox_.LogText().find("start device="), std::string::npos) << "started without --auto-start";
    EXPECT_EQ(OpenedContent(sandbox_.work() / "rtu.hmi").devices.at(0).serial_port, "COM1")
        << "the project file was changed";
}
