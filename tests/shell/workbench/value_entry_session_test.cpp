// Operator value entry in the locked production runtime on an Xvfb display, writing to a
// pymodbus server: numbers typed into the inline field reach the server as the register values of
// their type and word order, Chinese text typed through the window system reaches a string tag,
// a number entered on the keypad is written, and both keypad windows are captured for a look.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/string_register_codec.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "runtime/runtime_test_support.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_sandbox.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// A table of typed values drives both the saved project and the checks, so each row's widget,
// input and expected request stay in step. SaveProject needs the port of a server that is already
// running, and the runtime is started on the saved file. The test then drives the screen by fixed
// pixel positions and judges writes by the server's request log, not by what the runtime displays.
// The keypad steps come last and reuse the Float32 and text tags already written through the
// inline fields.
const fs::path kValueEntryScreens = fs::path(RIDIDOD_BINARY_DIR) / "value_entry_screens";

struct Field {
    int tag_id;
    const char* address;
    int value_type;
    int word_order;
    int integers;
    int decimals;
    const char* typed;
    const char* request;  // the register write the server must see
};

// With two decimals an Int16 is scaled: -327.68 becomes -32768, sent as 32768. 4000000000 is
// 0xEE6B2800, so word order 0 sends 61035 10240 and word order 1 swaps them. Float32 values go out
// unscaled: 12.5 is 0x41480000, hence 16712 0.
const Field kFields[] = {
    {1, "4X10", kHmiValueInt16, 0, 3, 2, "-327.68", "10 32768"},
    {2, "4X20", kHmiValueUInt32, 0, 10, 0, "4000000000", "20 61035 10240"},
    {3, "4X24", kHmiValueUInt32, 1, 10, 0, "4000000000", "24 10240 61035"},
    {4, "4X30", kHmiValueFloat32, 0, 6, 2, "12.5", "30 16712 0"},
    {5, "4X40", kHmiValueFloat32, 1, 6, 2, "-0.75", "40 0 48960"},
};

// Both the saved project and the expected registers are built from this tag, so a change here
// keeps the two sides in agreement.
HmiTag TextTag() {
    HmiTag tag = PeerTag(6, 1, "4X50", kHmiValueString);
    tag.string_registers = 8;
    tag.string_encoding = 1;
    tag.string_null_terminated = false;
    return tag;
}

// Positions are relative to the page, and the clicks add the canvas offset. A changed size or
// place here must be matched by the click coordinates in the test.
HmiWidget Box(int id, int tag_id, float x, float y) {
    HmiWidget widget;
    widget.id = id;
    widget.page_id = 1;
    widget.type = kHmiWidgetNumericDisplay;
    widget.tag_id = tag_id;
    widget.x = x;
    widget.y = y;
    widget.width = 220;
    widget.height = 40;
    widget.input_enabled = true;
    return widget;
}

// The page canvas's top left corner on the screen, below the menu, toolbar and ribbon.
constexpr int kCanvasX = 12;
constexpr int kCanvasY = 156;

// The sizes belong to the test's geometry: the keypad is clicked at absolute positions around x
// 600, half of 1200.
class ValueEntrySession : public WorkbenchSessionTest<1280, 860> {
protected:
    ValueEntrySession() : WorkbenchSessionTest(1200, 800) {}

    // Returns void because ASSERT_TRUE can only be used in a void function. The next ids are set
    // above the ones handed out here, 22 for widgets and 6 for tags.
    void SaveProject(int port) {
        TestProjectModel model;
        StartOnePlcProject(model, port);
        int id = 1;
        for (const Field& f : kFields) {
            HmiTag tag = PeerTag(f.tag_id, 1, f.address, f.value_type);
            tag.name = std::string("设定") + f.address;
            tag.word_order = f.word_order;
            model.tags.push_back(tag);
            HmiWidget box = Box(id, f.tag_id, 20.0f, 20.0f + 60.0f * static_cast<float>(id - 1));
            box.integer_digits = f.integers;
            box.decimal_digits = f.decimals;
            model.widgets.push_back(box);
            ++id;
        }
        model.tags.push_back(TextTag());
        model.widgets.push_back(Box(20, 6, 20.0f, 400.0f));
        HmiWidget pad = Box(21, 4, 400.0f, 20.0f);
        pad.input_keypad = true;
        pad.decimal_digits = 2;
        model.widgets.push_back(pad);
        HmiWidget keyboard = Box(22, 6, 400.0f, 80.0f);
        keyboard.input_keypad = true;
        model.widgets.push_back(keyboard);
        model.next_widget_id = 100;
        model.next_tag_id = 7;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "entry.hmi", error)) << error;
    }

    // Screen delivers 0x00RRGGBB words, while the PNG writer wants three packed bytes per pixel,
    // so a row is width * 3 bytes long.
    static void Snapshot(const std::string& name) {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        std::vector<std::uint8_t> rgb;
        for (const std::uint32_t p : screen)
            rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        fs::create_directories(kValueEntryScreens);
        stbi_write_png((kValueEntryScreens / name).c_str(), width, height, 3, rgb.data(), width * 3);
    }
};

}  // namespace

TEST_F(ValueEntrySession, TypedNumbersAndChineseTextReachTheServer) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0", "--log-requests"});
    ASSERT_TRUE(server.ready);
    RequestLog requests(server.process);
    SaveProject(server.port);
    running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "entry.hmi"});
    ASSERT_NE(display_->AwaitDrawnWindow(running_), 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitLog("device=线体PLC 在线", kProgramStepLimit)) << sandbox_.LogText();
    Pause(500);

    int row = 0;
    for (const Field& f : kFields) {
        // Boxes are 60 apart and 40 high from y 20, so row 2 has its middle at 20 + 120 + 20 =
        // 160, which is 40 + 60 * 2.
        Click(kCanvasX + 120, kCanvasY + 40 + 60 * row++, 400);
        Type(f.typed);
        display_->Key("Return");
        // Modbus function 6 writes one register and 16 writes several. Either is accepted, as the
        // values matter here and not the function chosen.
        const std::string single = std::string("REQ 1 6 ") + f.request;
        const std::string multiple = std::string("REQ 1 16 ") + f.request;
        EXPECT_TRUE(requests.WaitFor(single, 3000) || requests.Has(multiple) || requests.WaitFor(multiple, 2000))
            << f.address << " typed " << f.typed << "\n"
            << sandbox_.LogText();
    }

    Click(kCanvasX + 120, kCanvasY + 420, 400);
    // Run through std::system so that a failing xdotool stops the test by its exit status.
    const std::string typing = "DISPLAY=" + display_->name() + " xdotool type --delay 120 '温度A'";
    ASSERT_EQ(std::system(typing.c_str()), 0);
    Pause(300);
    display_->Key("Return");
    std::vector<std::uint16_t> words;
    ASSERT_EQ(hmi::EncodeStringRegisters(TextTag(), "温度A", words), "");
    std::string expected = "REQ 1 16 50";
    for (const std::uint16_t word : words) expected += " " + std::to_string(word);
    EXPECT_TRUE(requests.WaitFor(expected, 5000)) << expected << "\n" << sandbox_.LogText();

    Click(kCanvasX + 500, kCanvasY + 40, 800);
    Snapshot("numeric_keypad.png");
    // The keypad window is centred: 清空, 7, ., 2, 5, then 确认写入.
    for (const auto& [x, y] : {std::pair{600, 464}, {458, 366}, {741, 415}, {600, 268}, {600, 317}, {494, 513}})
        Click(x, y, 250);
    // 7.25 is 0x40E80000, so 16616 0. It differs from the 16712 0 typed inline into the same tag,
    // so that earlier write cannot satisfy this check.
    EXPECT_TRUE(requests.WaitFor("REQ 1 16 30 16616 0", 5000)) << "7.25 as a Float32\n" << sandbox_.LogText();
    Pause(300);
    // A refused entry ("-" alone): the refusal line comes below the buttons, so 取消 is still
    // where the finger left it and closes the keypad.
    const ScreenArea under_keypad{560, 380, 640, 420};
    // Taken while no keypad is open. The area lies on page y 224 to 264, clear of the boxes, so a
    // changing value cannot disturb the later comparison.
    const std::vector<std::uint32_t> page = display_->Region(under_keypad);
    Click(kCanvasX + 500, kCanvasY + 40, 800);
    for (const auto& [x, y] : {std::pair{600, 464}, {458, 415}, {494, 513}}) Click(x, y, 250);
    Pause(300);
    Snapshot("numeric_keypad_refusal.png");
    Click(706, 513, 250);
    EXPECT_TRUE(WaitUntil([&] { return display_->Region(under_keypad) == page; }, seconds(5)))
        << "取消 moved away from under the finger";
    Click(kCanvasX + 500, kCanvasY + 100, 800);
    Snapshot("text_keyboard.png");
    display_->Key("Escape");
    Pause(300);
}
