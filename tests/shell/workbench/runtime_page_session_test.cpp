// The locked production runtime as an operator sees it, on an Xvfb display of the test's own,
// polling a pymodbus server: a lamp follows the coil, a button click reaches the server as a coil
// write, the raised alarm appears in the alarm table, and the page with every lamp style and
// every vector symbol (animation held still) looks like the reference this build made. Started
// by the launcher as on a panel PC, the runtime opens a popup page from a navigation button, and
// runs the sample project a new user starts from.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comm/modbus_peer/peer_engine_support.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "runtime/password_key.h"
#include "runtime/runtime_test_support.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_sandbox.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

namespace fs = std::filesystem;

const fs::path kReferences = fs::path(RIDIDOD_SOURCE_DIR) / "tests/shell/workbench/runtime_page_references";
const fs::path kRuntimePageScreens = fs::path(RIDIDOD_BINARY_DIR) / "runtime_page_screens";

// Screen colours are 0xRRGGBB; widget colours are packed 0xAABBGGRR.
constexpr std::uint32_t kLampOff = 0xD02020;
constexpr std::uint32_t kLampOn = 0x20D020;
constexpr std::uint32_t kButton = 0x2040E0;
constexpr std::uint32_t kAlarmText = 0xFF00FF;
constexpr std::uint32_t kPopupLamp = 0x10C8C8;
constexpr std::uint32_t kOpenButton = 0xC06010;
constexpr std::uint32_t kCloseButton = 0x8020A0;
constexpr std::uint32_t kSampleBackdrop = 0x231910;
constexpr std::uint32_t kSampleLampOff = 0x594A39;

std::uint32_t Packed(std::uint32_t rgb) {
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

HmiWidget Widget(int id, int type, float x, float y, float width, float height) {
    HmiWidget widget;
    widget.id = id;
    widget.page_id = 1;
    widget.type = type;
    widget.x = x;
    widget.y = y;
    widget.width = width;
    widget.height = height;
    widget.follow_theme = false;
    widget.text.clear();
    widget.state_texts = {};
    return widget;
}

// A button bound to tag 1 with the action, white text on one colour in every state.
HmiWidget Button(int id, float x, float y, float width, float height, int action, const char* text, std::uint32_t rgb) {
    HmiWidget button = Widget(id, kHmiWidgetButton, x, y, width, height);
    button.tag_id = 1;
    button.button_action = action;
    button.text = text;
    button.state_backgrounds[0] = button.state_backgrounds[1] = Packed(rgb);
    button.state_foregrounds[0] = button.state_foregrounds[1] = 0xFFFFFFFFu;
    return button;
}

class RuntimePageSession : public WorkbenchSessionTest<1280, 860> {
protected:
    RuntimePageSession() : WorkbenchSessionTest(1200, 800) {}

    // With `rtu_device`, a Modbus RTU device too, whose port a locked start may ask for.
    void SaveProject(int port, const HmiMacroStep& on_enter = {}, bool rtu_device = false) {
        TestProjectModel model;
        StartOnePlcProject(model, port);
        if (rtu_device) {
            HmiDevice rtu;
            rtu.id = 2;
            model.next_device_id = 3;
            rtu.name = "Line RTU";
            rtu.transport = 1;
            rtu.serial_port = "COM1";
            model.devices.push_back(rtu);
        }
        model.pages[0].on_enter = on_enter;
        HmiTag coil = PeerTag(1, 1, "0X5", kHmiValueBool);
        coil.name = "泵运行";
        model.tags = {coil};
        HmiWidget lamp = Widget(1, kHmiWidgetLamp, 20, 20, 80, 80);
        lamp.tag_id = 1;
        lamp.lamp_face_style = 1;
        lamp.corner_radius = 0.0f;
        lamp.border_width = 0.0f;
        lamp.state_backgrounds[0] = Packed(kLampOff);
        lamp.state_backgrounds[1] = Packed(kLampOn);
        model.widgets.push_back(lamp);
        model.widgets.push_back(Button(2, 140, 30, 140, 60, 0, "启动泵", kButton));
        for (int style = 0; style < 20; ++style) {
            HmiWidget small =
                Widget(10 + style, kHmiWidgetLamp, 320.0f + 42.0f * (style % 10), 20.0f + 42.0f * (style / 10), 36, 36);
            small.lamp_face_style = style;
            small.tag_id = 1;
            small.font_size = 10.0f;
            model.widgets.push_back(small);
        }
        for (int symbol = 0; symbol < 25; ++symbol) {
            HmiWidget image = Widget(40 + symbol, kHmiWidgetImage, 20.0f + 60.0f * (symbol % 13),
                                     130.0f + 60.0f * (symbol / 13), 54, 54);
            image.vector_symbol = symbol;
            image.vector_fill = symbol % 2 == 0;
            image.foreground = 0xFFE0E0E0u;
            image.background = 0xFF604020u;
            image.animation_mode = symbol == 5 ? 1 : 0;
            image.animation_always = true;
            model.widgets.push_back(image);
        }
        HmiWidget table = Widget(90, kHmiWidgetAlarmBox, 20, 270, 900, 200);
        model.widgets.push_back(table);
        HmiAlarmRule rule;
        rule.id = 1;
        rule.tag_id = 1;
        rule.bit_alarm = true;
        rule.bit_index = 0;
        rule.content = "泵运行报警";
        rule.content_color = Packed(kAlarmText);
        model.alarms = {rule};
        model.next_widget_id = 100;
        model.next_tag_id = 2;
        model.next_alarm_id = 2;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "page.hmi", error)) << error;
    }

    // The same project, its page's "进入" event setting the coil.
    void SaveProjectSettingTheCoilOnEnter(int port, bool rtu_device = false) {
        HmiMacroStep on_enter;
        on_enter.action = 1;
        on_enter.tag_id = 1;
        on_enter.value = 1.0;
        SaveProject(port, on_enter, rtu_device);
    }

    static void ExpectEnteredOnceWithItsEventHandled(const std::string& log) {
        const std::size_t entered = log.find("页面进入事件");
        ASSERT_NE(entered, std::string::npos) << log;
        EXPECT_NE(log.find("(#1) 已处理", entered), std::string::npos) << log;
        EXPECT_EQ(log.find("页面进入事件", entered + 1), std::string::npos) << "entered once\n" << log;
    }

    // A main page with a button that opens the popup page; the popup shows a lamp and a number
    // polled from the server, and a button that closes it.
    void SavePopupProject(const fs::path& file, int port) {
        TestProjectModel model;
        model.NewProject();
        model.devices = {TcpDevice(1, port)};
        model.devices[0].name = "线体PLC";
        HmiTag coil = PeerTag(1, 1, "0X5", kHmiValueBool);
        coil.name = "泵运行";
        HmiTag level = PeerTag(2, 1, "4X10", kHmiValueInt16);
        level.name = "液位";
        model.tags = {coil, level};
        model.pages.resize(2);
        model.pages[0].id = 1;
        model.pages[0].name = "主画面";
        model.pages[1] = HmiPage{};
        model.pages[1].id = 2;
        model.pages[1].name = "泵详情";
        model.pages[1].popup = true;
        model.pages[1].design_width = 420.0f;
        model.pages[1].design_height = 240.0f;
        model.widgets.clear();
        HmiWidget open = Button(1, 40, 40, 180, 60, 5, "泵详情", kOpenButton);
        open.target_page_id = 2;
        model.widgets.push_back(open);
        HmiWidget lamp = Widget(2, kHmiWidgetLamp, 20, 20, 90, 90);
        lamp.page_id = 2;
        lamp.tag_id = 1;
        lamp.lamp_face_style = 1;
        lamp.corner_radius = 0.0f;
        lamp.border_width = 0.0f;
        lamp.state_backgrounds[0] = lamp.state_backgrounds[1] = Packed(kPopupLamp);
        model.widgets.push_back(lamp);
        HmiWidget number = Widget(3, kHmiWidgetNumericDisplay, 140, 40, 150, 50);
        number.page_id = 2;
        number.tag_id = 2;
        number.font_size = 24.0f;
        model.widgets.push_back(number);
        HmiWidget close = Button(4, 20, 140, 140, 50, 6, "关闭详情", kCloseButton);
        close.page_id = 2;
        model.widgets.push_back(close);
        model.next_widget_id = 5;
        model.next_tag_id = 3;
        model.next_page_id = 3;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, file, error)) << error;
    }

    // Pixels of the colour (within a small step of each channel), and where the first one is.
    static int Count(std::uint32_t rgb, int* x = nullptr, int* y = nullptr) { return CountColour(rgb, 24, x, y); }

    static void Snapshot(const std::string& name) {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        std::vector<std::uint8_t> rgb;
        for (int y = 0; y < 800 && y < height; ++y)
            for (int x = 0; x < 1200 && x < width; ++x) {
                const std::uint32_t p = screen[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
            }
        fs::create_directories(kRuntimePageScreens);
        stbi_write_png((kRuntimePageScreens / name).c_str(), 1200, 800, 3, rgb.data(), 1200 * 3);
        if (const char* write = std::getenv("RIDIDOD_WRITE_PAGE_REFERENCES");
            write != nullptr && std::string(write) == "1") {
            fs::create_directories(kReferences);
            stbi_write_png((kReferences / name).c_str(), 1200, 800, 3, rgb.data(), 1200 * 3);
        }
        int rw = 0, rh = 0, channels = 0;
        stbi_uc* expected = stbi_load((kReferences / name).c_str(), &rw, &rh, &channels, 3);
        ASSERT_NE(expected, nullptr) << "no reference " << name;
        std::size_t differing = 0;
        for (std::size_t i = 0; i + 2 < rgb.size() && rw == 1200 && rh == 800; i += 3) {
            const int d = std::abs(int(rgb[i]) - expected[i]) + std::abs(int(rgb[i + 1]) - expected[i + 1]) +
                          std::abs(int(rgb[i + 2]) - expected[i + 2]);
            differing += d > 24 ? 1 : 0;
        }
        stbi_image_free(expected);
        EXPECT_LT(static_cast<double>(differing) / (1200.0 * 800.0), 0.01) << "see " << (kRuntimePageScreens / name);
    }

    // The whole screen once it holds still, the pointer away from every widget.
    static std::vector<std::uint32_t> SettledScreen() {
        display_->MovePointer(1150, 790);
        EXPECT_TRUE(AwaitStillScreen());
        int width = 0, height = 0;
        return display_->Screen(width, height);
    }
    // Pixels that differ between two screens; every pixel when their sizes do.
    static std::size_t DifferingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        if (a.size() != b.size()) return std::max(a.size(), b.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i] ? 1 : 0;
        return differing;
    }

    // What each rehearsal of `view` logged, in turn: the faces kept, and of them those the rehearsal
    // recorded itself.
    struct Rehearsal {
        long kept = -1;
        long recorded = -1;
    };
    static std::vector<Rehearsal> Rehearsals(const std::string& log, const std::string& view) {
        const std::string mark = "faces rehearsed view=" + view + " ";
        std::vector<Rehearsal> rehearsals;
        for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            Rehearsal rehearsal;
            std::sscanf(log.c_str() + at + mark.size(), "kept=%ld recorded=%ld", &rehearsal.kept, &rehearsal.recorded);
            rehearsals.push_back(rehearsal);
        }
        return rehearsals;
    }
};

}  // namespace

TEST_F(RuntimePageSession, LampFollowsTheCoilTheButtonWritesAndTheAlarmIsListed) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0", "--log-requests"});
    ASSERT_TRUE(server.ready);
    RequestLog requests(server.process);
    SaveProject(server.port);
    sandbox_.add_environment("RIDIDOD_ANIMATION_CLOCK=0.125");
    running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "page.hmi"});
    ASSERT_NE(display_->AwaitDrawnWindow(running_), 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitLog("device=线体PLC 在线", kProgramStepLimit)) << sandbox_.LogText();
    display_->MovePointer(1150, 760);
    Pause(800);
    int lamp_x = 0, lamp_y = 0;
    EXPECT_GT(Count(kLampOff, &lamp_x, &lamp_y), 3000) << "the big lamp is off";
    EXPECT_EQ(Count(kLampOn), 0);
    EXPECT_EQ(Count(kAlarmText), 0) << "no alarm yet";
    Snapshot("coil_off.png");

    int button_x = 0, button_y = 0;
    ASSERT_GT(Count(kButton, &button_x, &button_y), 1000);
    Click(button_x + 60, button_y + 25, 300);
    EXPECT_TRUE(requests.WaitFor("REQ 1 5 5 1", 5000)) << "the click is one coil write of 1\n" << sandbox_.LogText();
    requests.Collect(300);
    EXPECT_FALSE(requests.Has("REQ 1 5 5 0")) << "and nothing else";
    EXPECT_TRUE(WaitUntil([&] { return Count(kLampOn) > 3000 && Count(kLampOff) == 0; }, kProgramStepLimit))
        << "the lamp follows the coil";
    EXPECT_TRUE(WaitUntil([&] { return Count(kAlarmText) > 0; }, kProgramStepLimit)) << "the raised alarm is listed";
    display_->MovePointer(1150, 760);
    Pause(800);
    Snapshot("coil_on.png");
}

// A start draws a frame before the first one shown, and before an auto start runs: the page is
// entered in the run, so that its "进入" event writes to the PLC, once, not to a stopped run.
TEST_F(RuntimePageSession, APageEnteredAtAnAutoStartWritesItsEventToTheRunningPlc) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0", "--log-requests"});
    ASSERT_TRUE(server.ready);
    RequestLog requests(server.process);
    SaveProjectSettingTheCoilOnEnter(server.port);
    running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "page.hmi"});
    ASSERT_NE(display_->AwaitDrawnWindow(running_), 0u) << sandbox_.output();
    EXPECT_TRUE(requests.WaitFor("REQ 1 5 5 1", 30000)) << "the event's coil write\n" << sandbox_.LogText();
    EXPECT_TRUE(WaitUntil([&] { return Count(kLampOn) > 3000; }, kProgramStepLimit)) << "the lamp follows the coil";
    ExpectEnteredOnceWithItsEventHandled(sandbox_.LogText());
}

// A locked start that asks for the port first runs only once it is answered: the page, shown
// meanwhile, is entered once that run is running, so its "进入" event reaches the PLC.
TEST_F(RuntimePageSession, APageShownWhileThePortIsAskedForIsEnteredInTheRunTheAnswerStarts) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0", "--log-requests"});
    ASSERT_TRUE(server.ready);
    RequestLog requests(server.process);
    SaveProjectSettingTheCoilOnEnter(server.port, true);
    const std::vector<std::string> start = {"--locked-runtime", "--auto-start", "--configure-port", "--project",
                                            "page.hmi"};
    running_ = sandbox_.Start(start);
    unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    // The page animates, so the screen never stands still.
    Pause(1500);
    Screenshot("runtime-port-dialog-at-an-auto-start");
    EXPECT_EQ(sandbox_.LogText().find("页面进入事件"), std::string::npos) << "entered before the run\n"
                                                                          << sandbox_.LogText();
    // "保存并进入运行", keeping the project's port.
    Click(486, 511, 300);
    EXPECT_TRUE(requests.WaitFor("REQ 1 5 5 1", 30000)) << "the event's coil write\n" << sandbox_.LogText();
    ExpectEnteredOnceWithItsEventHandled(sandbox_.LogText());
    ASSERT_EQ(CloseAndWait(window), 0);

    // "仅打开画面": no run starts, and the page is entered once the answer is given. The log goes on
    // from the run before.
    const std::size_t runs = Occurrences(sandbox_.LogText(), "start device=");
    running_ = sandbox_.Start(start);
    window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    Pause(1500);
    EXPECT_EQ(Occurrences(sandbox_.LogText(), "页面进入事件"), 1u) << sandbox_.LogText();
    Click(629, 511, 300);
    EXPECT_TRUE(WaitUntil([&] { return Occurrences(sandbox_.LogText(), "页面进入事件") == 2; }, kProgramStepLimit))
        << sandbox_.LogText();
    EXPECT_EQ(Occurrences(sandbox_.LogText(), "start device="), runs) << sandbox_.LogText();
    ASSERT_EQ(CloseAndWait(window), 0);
}

TEST_F(RuntimePageSession, TheLauncherStartsTheRuntimeWhoseButtonOpensAndClosesAPopupPage) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0", "--log-requests"});
    ASSERT_TRUE(server.ready);
    RequestLog requests(server.process);
    const fs::path project = sandbox_.work() / "popup.hmi";
    SavePopupProject(project, server.port);
    StartProduction(project);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(requests.WaitFor("REQ 1 3 10 1", 30000)) << "the runtime polls the popup's register\n"
                                                         << sandbox_.LogText();

    int open_x = 0, open_y = 0;
    ASSERT_TRUE(WaitUntil([&] { return Count(kOpenButton, &open_x, &open_y) > 5000; }, kProgramStepLimit))
        << "the main page";
    EXPECT_EQ(Count(kPopupLamp), 0) << "no popup yet";
    Click(open_x + 90, open_y + 30, 300);
    EXPECT_TRUE(WaitUntil([&] { return Count(kPopupLamp) > 6000 && Count(kCloseButton) > 4000; }, kProgramStepLimit))
        << "the popup shows its lamp in the polled state's colour and its close button";
    display_->MovePointer(1150, 760);
    Pause(800);
    Snapshot("popup_open.png");

    int close_x = 0, close_y = 0;
    ASSERT_GT(Count(kCloseButton, &close_x, &close_y), 4000);
    Click(close_x + 70, close_y + 25, 300);
    EXPECT_TRUE(WaitUntil([&] { return Count(kPopupLamp) == 0 && Count(kCloseButton) == 0; }, kProgramStepLimit))
        << "the popup's own button closes it";
    EXPECT_GT(Count(kOpenButton), 5000) << "back on the main page";
}

// The sample project's first page ends its widget list with the second page's widgets, which the
// canvas passes over: production draws the page and keeps drawing it.
TEST_F(RuntimePageSession, TheLauncherRunsTheSampleProjectFrameAfterFrame) {
    const fs::path project = sandbox_.work() / "sample.hmi";
    TestProjectModel sample;
    sample.CreateSampleProject();
    std::string error;
    ASSERT_TRUE(SaveSessionProject(sample, project, error)) << error;
    StartProduction(project);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(
        WaitUntil([&] { return Count(kSampleBackdrop) > 200000 && Count(kSampleLampOff) > 1000; }, kProgramStepLimit))
        << "the sample's first page with its lamp off\n"
        << sandbox_.output();
    display_->MovePointer(1150, 760);
    Pause(1500);
    EXPECT_EQ(ProcessOf(sandbox_.program()), running_) << "still running after many frames\n" << sandbox_.output();
    Screenshot("runtime-sample-project");
}

// A project opened from the menu of the runtime view gets its glyphs and its faces within the
// open, before the frame after the menu's: the page draws as the same project opened at start,
// characters the first project never showed included, and the frame that drew the menu shows no
// fault.
TEST_F(RuntimePageSession, AProjectOpenedFromTheMenuDrawsAsItDoesOpenedAtStart) {
    const auto save = [&](const char* name, const std::vector<const char*>& texts) {
        TestProjectModel model;
        StartOnePageProject(model);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const float row = 30.0f + 90.0f * static_cast<float>(i);
            HmiWidget button = Button(static_cast<int>(i) + 1, 40, row, 420, 70, 0, texts[i], kOpenButton);
            button.tag_id = 0;
            button.font_size = 16.0f + 14.0f * static_cast<float>(i);
            model.widgets.push_back(button);
            HmiWidget label = Widget(static_cast<int>(i) + 20, kHmiWidgetText, 520, row, 600, 70);
            label.text = texts[i];
            label.font_size = 22.0f + 9.0f * static_cast<float>(i);
            label.foreground = 0xFF303030u;
            model.widgets.push_back(label);
        }
        model.next_widget_id = 40;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / name, error)) << error;
    };
    save("first.hmi", {"启动"});
    save("second.hmi", {"鑫淼犇骉", "龘靐齉爨", "麤灪厵"});
    if (HasFatalFailure()) return;

    running_ = sandbox_.Start({"--runtime", "--project", "second.hmi"});
    unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(WaitUntil([&] { return Count(kOpenButton) > 20000; }, kProgramStepLimit)) << sandbox_.output();
    const std::vector<std::uint32_t> at_start = SettledScreen();
    // The frame drawn unshown at the start recorded every face where the first frame shown copies
    // it, with the glyphs of the project's texts baked before it: the rehearsal after it recorded none.
    const std::vector<Rehearsal> at_start_rehearsals = Rehearsals(sandbox_.LogText(), "runtime");
    ASSERT_EQ(at_start_rehearsals.size(), 1u) << sandbox_.LogText();
    EXPECT_EQ(at_start_rehearsals[0].kept, 6) << sandbox_.LogText();
    EXPECT_EQ(at_start_rehearsals[0].recorded, 0) << sandbox_.LogText();
    ASSERT_EQ(CloseAndWait(window), 0);

    running_ = sandbox_.Start({"--runtime", "--project", "first.hmi"});
    window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(WaitUntil([&] { return Count(kOpenButton) > 5000; }, kProgramStepLimit)) << sandbox_.output();
    // "文件", "打开…", the file's name, Enter.
    Click(30, 14);
    ASSERT_TRUE(ClickAndAwaitDrawn(64, 92, kShadedStrip));
    Type("second.hmi");
    display_->Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return Count(kOpenButton) > 20000; }, kProgramStepLimit)) << sandbox_.LogText();
    const std::vector<std::uint32_t> from_menu = SettledScreen();
    Screenshot("runtime-project-opened-from-the-menu");
    // The menu's open ran between frames as the start's does: its first frame drawn unshown recorded
    // every face, and the rehearsal after it none.
    const std::string log = sandbox_.LogText();
    const std::size_t menu_open = log.find("opened project=" + (sandbox_.work() / "second.hmi").string());
    ASSERT_NE(menu_open, std::string::npos) << log;
    const std::vector<Rehearsal> from_menu_rehearsals = Rehearsals(log.substr(menu_open), "runtime");
    ASSERT_FALSE(from_menu_rehearsals.empty()) << log;
    EXPECT_EQ(from_menu_rehearsals.front().kept, 6) << log;
    EXPECT_EQ(from_menu_rehearsals.front().recorded, 0) << log;
    EXPECT_EQ(DifferingPixels(from_menu, at_start), 0u) << "see screenshots/runtime-project-opened-from-the-menu.ppm";
    ASSERT_EQ(CloseAndWait(window), 0);
}

// A page switched to by a navigation button, its faces recorded between the frames of the page
// before, draws as the same page the project opens on: every face where painting it puts it, texts
// at a fraction of a pixel included.
TEST_F(RuntimePageSession, APageSwitchedToDrawsAsItDoesOpenedAtStart) {
    // The same file name in two folders: the menu bar shows it.
    const auto save = [&](const char* folder, int first_page) {
        TestProjectModel model;
        StartOnePageProject(model);
        model.pages[0].name = "主画面";
        HmiPage detail;
        detail.id = 2;
        detail.name = "详情";
        model.pages.push_back(detail);
        model.current_page_id = first_page;
        HmiWidget open = Button(1, 40, 40, 180, 60, 4, "去详情", kOpenButton);
        open.tag_id = 0;
        open.target_page_id = 2;
        model.widgets.push_back(open);
        for (int k = 0; k < 240; ++k) {
            const float x = 10.0f + 98.0f * static_cast<float>(k % 12) + (k % 3 == 0 ? 0.25f : 0.0f);
            const float y = 10.0f + 38.0f * static_cast<float>(k / 12) + (k % 5 == 0 ? 0.5f : 0.0f);
            HmiWidget widget = k % 2 == 0 ? Button(10 + k, x, y, 92, 32, 0, "设备", kButton)
                                          : Widget(10 + k, kHmiWidgetText, x, y, 92, 32);
            widget.page_id = 2;
            widget.tag_id = 0;
            if (k % 2 == 1) {
                widget.text = "温度" + std::to_string(k);
                widget.foreground = 0xFF303030u;
            }
            model.widgets.push_back(widget);
        }
        model.next_widget_id = 300;
        model.next_page_id = 3;
        fs::create_directories(sandbox_.work() / folder);
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / folder / "pages.hmi", error)) << error;
    };
    save("on_main", 1);
    save("on_detail", 2);
    if (HasFatalFailure()) return;

    running_ = sandbox_.Start({"--runtime", "--project", "on_detail/pages.hmi"});
    unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(WaitUntil([&] { return Count(kButton) > 100000; }, kProgramStepLimit)) << sandbox_.output();
    const std::vector<std::uint32_t> at_start = SettledScreen();
    Screenshot("runtime-page-opened-on");
    ASSERT_EQ(CloseAndWait(window), 0);

    running_ = sandbox_.Start({"--runtime", "--project", "on_main/pages.hmi"});
    window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    int open_x = 0, open_y = 0;
    ASSERT_TRUE(WaitUntil([&] { return Count(kOpenButton, &open_x, &open_y) > 5000; }, kProgramStepLimit))
        << sandbox_.output();
    // Between the frames of the main page, the faces of the page not shown are recorded: as many
    // as the page opened on keeps, and the main page's button.
    ASSERT_TRUE(WaitUntil(
        [&] { return sandbox_.LogText().find("faces rehearsed ahead pages=2 kept=229") != std::string::npos; },
        kProgramStepLimit))
        << sandbox_.LogText();
    Click(open_x + 90, open_y + 30, 300);
    ASSERT_TRUE(WaitUntil([&] { return Count(kButton) > 100000; }, kProgramStepLimit)) << sandbox_.LogText();
    const std::vector<std::uint32_t> switched = SettledScreen();
    Screenshot("runtime-page-switched-to");
    EXPECT_EQ(DifferingPixels(switched, at_start), 0u) << "see screenshots/runtime-page-switched-to.ppm";
    ASSERT_EQ(CloseAndWait(window), 0);
}

// The page rehearsed as a project opens is the one the next frame shows, and the designer is shown
// only to the engineer's role: a project that requires a login, opened at a start without the
// runtime switch or from the designer's menu, logs everyone out, and the runtime view is rehearsed,
// not the designer's. A project the menu opens while the designer stays has its previews rehearsed;
// an open refused rehearses nothing.
TEST_F(RuntimePageSession, TheViewRehearsedIsTheOneTheRoleLeavesShown) {
    const auto save = [&](const char* name, bool guarded) {
        TestProjectModel model;
        StartOnePageProject(model);
        for (int i = 0; i < 4; ++i) {
            HmiWidget button =
                Button(i + 1, 40, 30.0f + 90.0f * static_cast<float>(i), 420, 70, 0, "启动", kOpenButton);
            button.tag_id = 0;
            model.widgets.push_back(button);
        }
        model.next_widget_id = 10;
        HmiAccessConfig access;
        if (guarded) {
            access.enabled = true;
            access.accounts.push_back(hmi::MakeAccount("admin", "adminpassword1", kHmiRoleAdministrator));
        }
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / name, error, access)) << error;
    };
    save("guarded.hmi", true);
    save("open.hmi", false);
    if (HasFatalFailure()) return;
    std::ofstream(sandbox_.work() / "hostile.hmi") << "\x01\x02<?xml no project";
    const auto rehearsals = [&](const std::string& view) { return Rehearsals(sandbox_.LogText(), view); };
    // "文件", "打开…", the file's name, Enter.
    const auto open_from_menu = [&](const char* file) {
        Click(30, 14);
        ASSERT_TRUE(ClickAndAwaitDrawn(64, 92, kShadedStrip));
        Type(file);
        display_->Key("Return");
    };

    running_ = sandbox_.Start({"--project", "guarded.hmi"});
    unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitLog("layout_mode=runtime")) << sandbox_.LogText();
    ASSERT_TRUE(AwaitStillScreen());
    EXPECT_TRUE(rehearsals("designer").empty()) << sandbox_.LogText();
    EXPECT_EQ(rehearsals("runtime").size(), 1u) << sandbox_.LogText();
    {
        // The frame drawn unshown at the start was laid out as the runtime view already, which the
        // first frame shown is.
        const std::string log = sandbox_.LogText();
        EXPECT_LT(log.find("layout_mode=runtime"), log.find("faces rehearsed view=runtime")) << log;
    }
    ASSERT_EQ(CloseAndWait(window), 0);

    // The log goes on from the run before.
    const std::size_t designer_before = rehearsals("designer").size();
    running_ = sandbox_.Start({"--project", "open.hmi"});
    window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(WaitUntil([&] { return rehearsals("designer").size() > designer_before; }, kProgramStepLimit))
        << sandbox_.LogText();
    ASSERT_TRUE(AwaitStillScreen());
    EXPECT_GE(rehearsals("designer").back().kept, 1) << "the designer laid out at the start";
    const std::size_t designer_rehearsals = rehearsals("designer").size();
    const std::size_t runtime_rehearsals = rehearsals("runtime").size();

    open_from_menu("hostile.hmi");
    ASSERT_TRUE(AwaitLog("project not opened")) << sandbox_.LogText();
    ASSERT_TRUE(AwaitStillScreen());
    EXPECT_EQ(rehearsals("designer").size(), designer_rehearsals) << "refused";
    EXPECT_EQ(rehearsals("runtime").size(), runtime_rehearsals) << "refused";

    // The same project again: the designer shows it, and its previews are rehearsed.
    open_from_menu("open.hmi");
    ASSERT_TRUE(WaitUntil([&] { return rehearsals("designer").size() > designer_rehearsals; }, kProgramStepLimit))
        << sandbox_.LogText();
    EXPECT_GE(rehearsals("designer").back().kept, 1) << sandbox_.LogText();
    ASSERT_TRUE(AwaitStillScreen());

    // The guarded project logs the engineer out: the runtime view shows next.
    open_from_menu("guarded.hmi");
    ASSERT_TRUE(WaitUntil(
        [&] {
            return rehearsals("runtime").size() + rehearsals("designer").size() >
                   runtime_rehearsals + designer_rehearsals + 1;
        },
        kProgramStepLimit))
        << sandbox_.LogText();
    ASSERT_TRUE(AwaitStillScreen());
    // The menu logs the chosen file's whole path; the start before logged the name alone. The frame
    // drawn unshown after the open was laid out as the runtime view already.
    const std::string log = sandbox_.LogText();
    const std::size_t opened = log.rfind("opened project=" + (sandbox_.work() / "guarded.hmi").string());
    ASSERT_NE(opened, std::string::npos) << log;
    EXPECT_LT(log.find("layout_mode=runtime", opened), log.find("faces rehearsed view=runtime", opened)) << log;
    EXPECT_EQ(rehearsals("designer").size(), designer_rehearsals + 1) << log;
    EXPECT_EQ(rehearsals("runtime").size(), runtime_rehearsals + 1) << log;
    ASSERT_EQ(CloseAndWait(window), 0);
}
