// The locked runtime's port dialog and run-information window drawn in a headless GUI context and
// driven with the mouse: what they show and what their buttons do.
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "runtime_serial_window_test.h"
#include "shell/windows/run_information_window.h"

namespace {

// Find looks windows up by these titles, so they have to match the drawn ones exactly.
constexpr const char* kPortDialogTitle = "现场运行设置 · PLC 串口";
constexpr const char* kRunInformationTitle = "当前运行工程";

// The GUI library hands a finished text log to the clipboard; the tests read it from here.
std::string& LoggedText() {
    // The clipboard hook is a plain function pointer and cannot capture the fixture, hence a
    // static. It is shared by the tests, so Step empties it before each frame.
    static std::string text;
    return text;
}

// Drives both windows through Step, which draws one frame and returns its text. Find calls Step
// over a grid of pointer positions until the wanted item is hovered, and Click plays a press and
// release at the spot found. The windows work directly on the fixture's members, so a test reads
// the result of a click there or in the settings file.
class DrawnRuntimeWindows : public RuntimeSerialWindowTest {
protected:
    void SetUp() override {
        RuntimeSerialWindowTest::SetUp();
        ImGui::GetIO().SetClipboardTextFn = [](void*, const char* text) { LoggedText() += text; };
        // A fixed list keeps the rows independent of the machine's real ports.
        port_dialog.list_ports = [] { return std::vector<std::string>{"COM4", "COM10"}; };
    }

    // One frame of both windows as the frame loop draws them, with the pointer at `at`; answers
    // the text the frame rendered.
    std::string Step(ImVec2 at = ImVec2(-100.0f, -100.0f), bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
        LoggedText().clear();
        Frame([&] {
            // Logging has to start before the first window and finish inside the same frame, or
            // text would be missing from the result.
            ImGui::LogToClipboard();
            DrawRuntimePortDialog(port_dialog, PortDialogContext(port_dialog_open));
            // Overwritten on every frame, so a request can be seen only right after the frame that
            // raised it.
            request = DrawRunInformationWindow(RunInformationContext{model, vision, run_information_open,
                                                                     port_dialog_open, project_name, project_path,
                                                                     running, auto_start_option, serial});
            ImGui::LogFinish();
        });
        return LoggedText();
    }

    // Where the pointer finds the item `label` of the window `title`; (-1, -1) when nowhere.
    ImVec2 Find(const char* title, const char* label) {
        // Draws a frame first, so that Active below tells whether the window is on screen now and
        // not merely remembered from earlier.
        Step();
        const ImGuiWindow* window = ImGui::FindWindowByName(title);
        if (window == nullptr || !window->Active) return ImVec2(-1.0f, -1.0f);
        // Built as the GUI library builds it, from the label seeded with the window's id. An item
        // inside a further id scope would not be found this way.
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        const ImVec2 from = window->Pos;
        const ImVec2 to(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
        // Each grid point costs a frame: a 600 by 400 window takes up to 50 x 67 = 3350. An item
        // smaller than 12 by 6 pixels can slip between the points.
        for (float y = from.y; y < to.y; y += 6.0f) {
            for (float x = from.x; x < to.x; x += 12.0f) {
                Step(ImVec2(x, y));
                const ImGuiContext& g = *ImGui::GetCurrentContext();
                // A disabled item is still reported as hovered, so it is found too and its state
                // is noted.
                if (g.HoveredId == id) {
                    item_disabled = g.HoveredIdDisabled;
                    return ImVec2(x, y);
                }
            }
        }
        return ImVec2(-1.0f, -1.0f);
    }

    // The library derives a click from changes between frames, so hover, press and release take
    // one frame each. The last frame moves the pointer away and draws the result. A failed
    // assertion leaves only this function, not the test, so callers check the effect as well.
    void Click(const char* title, const char* label) {
        const ImVec2 at = Find(title, label);
        ASSERT_GE(at.x, 0.0f) << label << " not found in " << title;
        Step(at);
        Step(at, true);
        Step(at);
        Step();
    }

    // A few frames, so that the windows have their size and the popup stands.
    std::string Settle() {
        std::string text;
        for (int frame = 0; frame < 4; ++frame) text = Step();
        return text;
    }

    // Kept across frames, because the dialog remembers in it what it has listed.
    RuntimePortDialogState port_dialog;
    bool port_dialog_open = false;
    bool run_information_open = false;
    const std::string project_name = "二号线";
    const std::filesystem::path project_path = "/plant/line2.hmi";
    RunInformationRequest request = RunInformationRequest::none;
    // Set only when Find succeeds; after a failed search it still holds the previous item's state.
    bool item_disabled = false;
};

}  // namespace

TEST_F(DrawnRuntimeWindows, PortDialogShowsThePortInMemoryAndSavesWhatItShows) {
    // Changes only memory, so whatever the file holds later comes from the button. COM7 is not
    // among the listed ports and must still be offered and saved.
    ASSERT_TRUE(ApplyRuntimeSerialOverride(model, serial, 5, "COM7"));
    port_dialog_open = true;
    const std::string text = Settle();
    EXPECT_NE(text.find("只设置当前电脑的串口，不会修改或覆盖 HMI 工程。"), std::string::npos) << text;
    EXPECT_NE(text.find("备用PLC (5)"), std::string::npos) << text;
    EXPECT_NE(text.find("工程端口：COM7  · 站号 7"), std::string::npos) << "the override, not the project's port\n"
                                                                        << text;
    EXPECT_EQ(text.find("当前工程没有已启用的 Modbus RTU 设备。"), std::string::npos);

    Click(kPortDialogTitle, "保存并进入运行");
    EXPECT_FALSE(port_dialog_open);
    EXPECT_EQ(Stored("PortConfigured"), "1");
    EXPECT_EQ(Stored("SerialDeviceId"), "5");
    EXPECT_EQ(Stored("SerialPort"), "COM7");
    EXPECT_TRUE(auto_start_pending);
    EXPECT_TRUE(notice.empty()) << notice;
}

TEST_F(DrawnRuntimeWindows, StaleTargetSavesTheShownDeviceAndPort) {
    // A saved device id that the project no longer has: the first device and the first port row
    // are shown selected, and those are what is saved.
    serial.device_id = 9;
    port_dialog_open = true;
    Settle();
    Click(kPortDialogTitle, "保存并进入运行");
    EXPECT_FALSE(port_dialog_open) << notice;
    EXPECT_EQ(Stored("SerialDeviceId"), "3");
    // Rows are sorted as text, so COM10 comes before COM4 ('1' sorts before '4') and is the first
    // row.
    EXPECT_EQ(Stored("SerialPort"), "COM10");
    EXPECT_EQ(Device(3).serial_port, "COM10");
    EXPECT_EQ(Device(5).serial_port, "COM2");
}

TEST_F(DrawnRuntimeWindows, ProjectPortChoiceDisablesThePortListAndRestoresTheProjectPort) {
    // Puts station 3 on COM7, so that the return to COM1 at the end is a visible change.
    ASSERT_TRUE(ApplyRuntimeSerialOverride(model, serial, 3, "COM7"));
    port_dialog_open = true;
    Settle();
    // Find is called here for item_disabled; the assertion makes sure that the value is fresh.
    ASSERT_GE(Find(kPortDialogTitle, "本机串口").x, 0.0f);
    EXPECT_FALSE(item_disabled);

    Click(kPortDialogTitle, "使用工程中的端口");
    EXPECT_TRUE(use_project_port);
    ASSERT_GE(Find(kPortDialogTitle, "本机串口").x, 0.0f);
    EXPECT_TRUE(item_disabled);

    Click(kPortDialogTitle, "保存并进入运行");
    EXPECT_EQ(Stored("SerialPort"), "");
    EXPECT_EQ(Stored("SerialDeviceId"), "3");
    EXPECT_EQ(Device(3).serial_port, "COM1");
}

TEST_F(DrawnRuntimeWindows, OnlyOpeningThePagesWritesNothingAndArmsNothing) {
    port_dialog_open = true;
    Settle();
    Click(kPortDialogTitle, "仅打开画面");
    EXPECT_FALSE(port_dialog_open);
    EXPECT_FALSE(std::filesystem::exists(runtime_file));
    // The auto-start option is on in this fixture, so it is the button that leaves the start
    // unarmed.
    EXPECT_FALSE(auto_start_pending);
    EXPECT_EQ(Device(3).serial_port, "COM1");
}

TEST_F(DrawnRuntimeWindows, ProjectWithoutRtuDeviceShowsOnlyTheConfirmation) {
    model.devices.resize(1);
    serial.project_ports.clear();
    serial.device_id = 0;
    port_dialog_open = true;
    const std::string text = Settle();
    EXPECT_NE(text.find("当前工程没有已启用的 Modbus RTU 设备。"), std::string::npos) << text;
    EXPECT_EQ(text.find("目标设备"), std::string::npos) << text;
    EXPECT_EQ(text.find("保存并进入运行"), std::string::npos) << text;

    Click(kPortDialogTitle, "确认");
    EXPECT_FALSE(port_dialog_open);
    EXPECT_EQ(Stored("PortConfigured"), "1");
    EXPECT_EQ(Stored("SerialDeviceId"), kAbsentRuntimeKey);
    // Communication is stopped here, so confirming arms the start.
    EXPECT_TRUE(auto_start_pending);
}

TEST_F(DrawnRuntimeWindows, RunInformationShowsWhatRunsAndItsPort) {
    ASSERT_TRUE(ApplyRuntimeSerialOverride(model, serial, 5, "COM7"));
    run_information_open = true;
    running = true;
    std::string text = Settle();
    for (const char* line : {"产品程序：二号线", "通信状态：运行中", "启动方式：自动启动", "RTU 设备：备用PLC",
                             "本机串口：COM7", "PLC 写入门禁", "本工程没有待补充的 PLC 写入验收记录。"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(text.find("本工程未启用 Modbus RTU 串口设备。"), std::string::npos);

    // The model still has its RTU stations; emptying this list alone switches the window to the
    // text for a project without one.
    serial.project_ports.clear();
    running = false;
    auto_start_option = false;
    text = Settle();
    for (const char* line : {"通信状态：已停止", "启动方式：仅打开画面", "本工程未启用 Modbus RTU 串口设备。"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(text.find("RTU 设备："), std::string::npos);
}

TEST_F(DrawnRuntimeWindows, RunInformationButtons) {
    struct Case {
        const char* button;
        bool port_dialog;
        RunInformationRequest request;
    };
    for (const Case& c : {Case{"调整 PLC 串口", true, RunInformationRequest::none},
                          Case{"切换组态文件", false, RunInformationRequest::switch_project},
                          Case{"关闭", false, RunInformationRequest::none}}) {
        // Each button closes the window, so it is opened again for every case.
        run_information_open = true;
        port_dialog_open = false;
        Settle();
        RunInformationRequest seen = RunInformationRequest::none;
        const ImVec2 at = Find(kRunInformationTitle, c.button);
        ASSERT_GE(at.x, 0.0f) << c.button;
        // Click is not used because its closing frame would overwrite the request. Checking after
        // each step catches it in the one frame where it appears.
        for (bool down : {false, true, false}) {
            Step(at, down);
            if (request != RunInformationRequest::none) seen = request;
        }
        EXPECT_FALSE(run_information_open) << c.button;
        EXPECT_EQ(port_dialog_open, c.port_dialog) << c.button;
        EXPECT_EQ(seen, c.request) << c.button;
        // The first button leaves the modal dialog open, which would keep the pointer from
        // reaching the run-information window in the next case.
        port_dialog_open = false;
        Settle();
    }
}

TEST(RuntimeDisplayNameTest, FileNameIsShownAsItIsSpelled) {
    // On this system a backslash is an ordinary character of a file name.
    EXPECT_EQ(RuntimeDisplayName("", "/plant/线体\\A.hmi"), "线体\\A.hmi");
    // The byte 0xff never occurs in UTF-8, so the name cannot be shown and the placeholder is
    // used.
    EXPECT_EQ(RuntimeDisplayName("", std::string("/plant/\xff.hmi")), "未命名") << "a name that is not UTF-8";
}
