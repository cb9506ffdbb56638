// The locked production runtime as an operator sees it, on an Xvfb display of the test's own,
// polling a pymodbus server: a lamp follows the coil, a button click reaches the server as a coil
// write, the raised alarm appears in the alarm table, and the page with every lamp style and
// every vector symbol (animation held still) looks like the reference this build made.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"
#include "runtime/runtime_test_support.h"
#include "shell/workbench/workbench_sandbox.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const fs::path kReferences = fs::path(RIDIDOD_SOURCE_DIR) / "tests/shell/workbench/runtime_page_references";
const fs::path kScreens = fs::path(RIDIDOD_BINARY_DIR) / "runtime_page_screens";

// Screen colours are 0xRRGGBB; widget colours are packed 0xAABBGGRR.
constexpr std::uint32_t kLampOff = 0xD02020;
constexpr std::uint32_t kLampOn = 0x20D020;
constexpr std::uint32_t kButton = 0x2040E0;
constexpr std::uint32_t kAlarmText = 0xFF00FF;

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

class RuntimePageSession : public WorkbenchSessionTest<1280, 860> {
protected:
    RuntimePageSession() : WorkbenchSessionTest(1200, 800) {}

    void SaveProject(int port) {
        RuntimeHmi hmi(hmi::CreateDeviceSession);
        StartOnePlcProject(hmi, port);
        HmiTag coil = PeerTag(1, 1, "0X5", kHmiValueBool);
        coil.name = "泵运行";
        hmi.tags = {coil};
        HmiWidget lamp = Widget(1, kHmiWidgetLamp, 20, 20, 80, 80);
        lamp.tag_id = 1;
        lamp.lamp_face_style = 1;
        lamp.corner_radius = 0.0f;
        lamp.border_width = 0.0f;
        lamp.state_backgrounds[0] = Packed(kLampOff);
        lamp.state_backgrounds[1] = Packed(kLampOn);
        hmi.widgets.push_back(lamp);
        HmiWidget button = Widget(2, kHmiWidgetButton, 140, 30, 140, 60);
        button.tag_id = 1;
        button.button_action = 0;
        button.text = "启动泵";
        button.state_backgrounds[0] = button.state_backgrounds[1] = Packed(kButton);
        button.state_foregrounds[0] = button.state_foregrounds[1] = 0xFFFFFFFFu;
        hmi.widgets.push_back(button);
        for (int style = 0; style < 20; ++style) {
            HmiWidget small = Widget(10 + style, kHmiWidgetLamp, 320.0f + 42.0f * (style % 10), 20.0f + 42.0f * (style / 10), 36, 36);
            small.lamp_face_style = style;
            small.tag_id = 1;
            small.font_size = 10.0f;
            hmi.widgets.push_back(small);
        }
        for (int symbol = 0; symbol < 25; ++symbol) {
            HmiWidget image = Widget(40 + symbol, kHmiWidgetImage, 20.0f + 60.0f * (symbol % 13), 130.0f + 60.0f * (symbol / 13), 54, 54);
            image.vector_symbol = symbol;
            image.vector_fill = symbol % 2 == 0;
            image.foreground = 0xFFE0E0E0u;
            image.background = 0xFF604020u;
            image.animation_mode = symbol == 5 ? 1 : 0;
            image.animation_always = true;
            hmi.widgets.push_back(image);
        }
        HmiWidget table = Widget(90, kHmiWidgetAlarmBox, 20, 270, 900, 200);
        hmi.widgets.push_back(table);
        HmiAlarmRule rule;
        rule.id = 1;
        rule.tag_id = 1;
        rule.bit_alarm = true;
        rule.bit_index = 0;
        rule.content = "泵运行报警";
        rule.content_color = Packed(kAlarmText);
        hmi.alarms = {rule};
        hmi.next_widget_id = 100;
        hmi.next_tag_id = 2;
        hmi.next_alarm_id = 2;
        std::string error;
        ASSERT_TRUE(hmi.SaveProject(sandbox_.work() / "page.hmi", error, HmiBackupPolicy{})) << error;
    }

    // Pixels of the colour (within a small step of each channel), and where the first one is.
    static int Count(std::uint32_t rgb, int* x = nullptr, int* y = nullptr) {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        int count = 0;
        for (int i = 0; i < static_cast<int>(screen.size()); ++i) {
            const std::uint32_t p = screen[static_cast<std::size_t>(i)];
            bool near = true;
            for (const int shift : {0, 8, 16})
                near = near && std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= 24;
            if (!near) continue;
            if (count++ == 0 && x != nullptr) {
                *x = i % width;
                *y = i / width;
            }
        }
        return count;
    }

    static void Snapshot(const std::string& name) {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        std::vector<std::uint8_t> rgb;
        for (int y = 0; y < 800 && y < height; ++y)
            for (int x = 0; x < 1200 && x < width; ++x) {
                const std::uint32_t p = screen[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
            }
        fs::create_directories(kScreens);
        stbi_write_png((kScreens / name).c_str(), 1200, 800, 3, rgb.data(), 1200 * 3);
        if (const char* write = std::getenv("RIDIDOD_WRITE_PAGE_REFERENCES"); write != nullptr && std::string(write) == "1") {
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
        EXPECT_LT(static_cast<double>(differing) / (1200.0 * 800.0), 0.01) << "see " << (kScreens / name);
    }
};

}  // namespace

TEST_F(RuntimePageSession, LampFollowsTheCoilTheButtonWritesAndTheAlarmIsListed)
{
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0", "--log-requests"});
    ASSERT_TRUE(server.ready);
    RequestLog requests(server.process);
    SaveProject(server.port);
    sandbox_.add_environment("RIDIDOD_ANIMATION_CLOCK=0.125");
    running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "page.hmi"});
    ASSERT_NE(display_->AwaitDrawnWindow(running_, 0, 0), 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitLog("device=线体PLC 在线", seconds(20))) << sandbox_.LogText();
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
    EXPECT_TRUE(WaitUntil([&] { return Count(kLampOn) > 3000 && Count(kLampOff) == 0; }, seconds(5)))
        << "the lamp follows the coil";
    EXPECT_TRUE(WaitUntil([&] { return Count(kAlarmText) > 0; }, seconds(5))) << "the raised alarm is listed";
    display_->MovePointer(1150, 760);
    Pause(800);
    Snapshot("coil_on.png");
}
