// An engineer lays out a page in the real workbench on an Xvfb display of the test's own, with
// the pointer and the keys only: five widget kinds dragged from the palette onto the canvas at
// 1:1, one moved, one resized, two left-aligned and grouped, copied and pasted; everything undone
// with Ctrl+Z and redone with Ctrl+Y, saved with Ctrl+S and opened again. Positions are those of
// a 1200 x 800 window at the screen's top left corner.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "model/settings/window_placement_settings.h"
#include "platform/ini_store.h"
#include "shell/workbench/display_break.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

namespace fs = std::filesystem;

// Palette tiles (page mode) and the designer's controls.
struct Point {
    int x, y;
};
constexpr Point kTextTile{43, 406};
constexpr Point kNumberTile{114, 406};
constexpr Point kLampTile{43, 477};
constexpr Point kButtonTile{114, 477};
constexpr Point kMeterTile{43, 548};
constexpr Point kOneToOne{407, 185};
constexpr Point kArrangeMenu{292, 122};
constexpr Point kAlignLeftItem{303, 155};
constexpr Point kBackToVision{415, 122};
// Where each kind is dropped: a new widget is 180 x 56, centred on the drop.
constexpr Point kTextDrop{400, 300};
constexpr Point kNumberDrop{650, 300};
constexpr Point kLampDrop{400, 450};
constexpr Point kButtonDrop{650, 450};
constexpr Point kMeterDrop{800, 560};
// The inside of the canvas, clear of the rulers.
constexpr Point kCanvasMin{270, 240};
constexpr Point kCanvasMax{895, 595};

class DesignerSession : public WorkbenchSessionTest<1280, 860> {
protected:
    DesignerSession() : WorkbenchSessionTest(1200, 800) {}

    // Each input is drawn before the next is given.
    static void Drag(Point from, Point to) {
        display_->Drag(from.x, from.y, to.x, to.y);
        EXPECT_TRUE(AwaitStillScreen());
    }
    static void Keys(const std::string& keys, int times = 1) {
        for (int i = 0; i < times; ++i) {
            display_->Key(keys);
            EXPECT_TRUE(AwaitStillScreen());
        }
    }

    // The pixels of the canvas's inside.
    static std::vector<std::uint32_t> Canvas() {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        std::vector<std::uint32_t> canvas;
        for (int y = kCanvasMin.y; y < kCanvasMax.y; ++y)
            for (int x = kCanvasMin.x; x < kCanvasMax.x; ++x)
                canvas.push_back(screen.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(x)));
        return canvas;
    }

    static ProjectSnapshot OpenedContent(const fs::path& file) {
        TestProjectModel model;
        std::string error;
        EXPECT_TRUE(OpenSessionProject(model, file, error)) << file << ": " << error;
        return model.CaptureSnapshot();
    }
};

const HmiWidget* WidgetOfType(const std::vector<HmiWidget>& widgets, int type, int nth = 0) {
    for (const HmiWidget& widget : widgets) {
        if (widget.type == type && nth-- == 0) return &widget;
    }
    return nullptr;
}

}  // namespace

TEST_F(DesignerSession, PageLaidOutWithPointerAndKeysIsUndoneRedoneSavedAndReopened) {
    running_ = sandbox_.Start({"--new"});
    unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Click(kOneToOne.x, kOneToOne.y);
    const std::vector<std::uint32_t> empty_canvas = Canvas();

    Drag(kTextTile, kTextDrop);
    Drag(kNumberTile, kNumberDrop);
    Drag(kLampTile, kLampDrop);
    Drag(kButtonTile, kButtonDrop);
    Drag(kMeterTile, kMeterDrop);
    // Move the text by (40, 25); select the number and pull its bottom right handle by (30, 20).
    Drag(kTextDrop, {kTextDrop.x + 40, kTextDrop.y + 25});
    Click(kNumberDrop.x, kNumberDrop.y);
    Drag({kNumberDrop.x + 90, kNumberDrop.y + 28}, {kNumberDrop.x + 120, kNumberDrop.y + 48});
    // The lamp, then the button with Ctrl: "排列" / "左对齐", Ctrl+G, Ctrl+C, Ctrl+V.
    Click(kLampDrop.x, kLampDrop.y);
    display_->Drag(kButtonDrop.x, kButtonDrop.y, kButtonDrop.x, kButtonDrop.y, "ctrl");
    EXPECT_TRUE(AwaitStillScreen());
    Click(kArrangeMenu.x, kArrangeMenu.y);
    Screenshot("designer-1-arrange-menu");
    Click(kAlignLeftItem.x, kAlignLeftItem.y);
    display_->MovePointer(kMeterDrop.x - 200, kMeterDrop.y);
    Keys("ctrl+g");
    Keys("ctrl+c");
    Keys("ctrl+v");
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("designer-2-laid-out");

    // A held move of the meter that brings its left edge onto the number's shows a guide there;
    // Escape puts it back.
    display_->Press(kMeterDrop.x, kMeterDrop.y);
    display_->MoveHeld(kMeterDrop.x, kMeterDrop.y, kMeterDrop.x - 150, kMeterDrop.y - 8);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("designer-3-guide-while-moving");
    Keys("Escape");
    display_->Release();
    EXPECT_TRUE(AwaitStillScreen());

    // Ten steps: five drops, the move, the resize, the alignment, the group and the paste.
    Keys("ctrl+z", 10);
    // The pointer is drawn on the screen: off the canvas for the comparison.
    display_->MovePointer(kOneToOne.x, kOneToOne.y);
    EXPECT_TRUE(WaitUntil([&] { return Canvas() == empty_canvas; }, kProgramStepLimit))
        << "Ctrl+Z did not take the page back to empty";
    Screenshot("designer-4-all-undone");
    Keys("ctrl+y", 10);
    ASSERT_TRUE(display_->KeyAndAwaitChange("ctrl+s", kShadedStrip)) << "no save dialog";
    Type("designed");
    display_->Key("Return");
    const fs::path saved = sandbox_.work() / "designed.hmi";
    // The save and the clearing of the changed mark are one step of the frame loop.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(saved); }, kProgramStepLimit)) << sandbox_.LogText();
    EXPECT_EQ(CloseAndWait(window), 0) << "the saved project still counted as changed";

    const ProjectSnapshot content = OpenedContent(saved);
    ASSERT_EQ(content.widgets.size(), 7u);
    const HmiWidget* text = WidgetOfType(content.widgets, kHmiWidgetText);
    const HmiWidget* number = WidgetOfType(content.widgets, kHmiWidgetNumericDisplay);
    const HmiWidget* lamp = WidgetOfType(content.widgets, kHmiWidgetLamp);
    const HmiWidget* button = WidgetOfType(content.widgets, kHmiWidgetButton);
    const HmiWidget* meter = WidgetOfType(content.widgets, kHmiWidgetMeter);
    const HmiWidget* lamp_copy = WidgetOfType(content.widgets, kHmiWidgetLamp, 1);
    const HmiWidget* button_copy = WidgetOfType(content.widgets, kHmiWidgetButton, 1);
    for (const HmiWidget* widget : {text, number, lamp, button, meter, lamp_copy, button_copy})
        ASSERT_NE(widget, nullptr);
    // The untouched meter gives the page origin on the screen; at 1:1 a pixel is a design pixel.
    const float origin_x = static_cast<float>(kMeterDrop.x) - 90.0f - meter->x;
    const float origin_y = static_cast<float>(kMeterDrop.y) - 28.0f - meter->y;
    const auto dropped_x = [&](Point drop) { return static_cast<float>(drop.x) - origin_x - 90.0f; };
    const auto dropped_y = [&](Point drop) { return static_cast<float>(drop.y) - origin_y - 28.0f; };
    EXPECT_FLOAT_EQ(text->x, dropped_x(kTextDrop) + 40.0f);
    EXPECT_FLOAT_EQ(text->y, dropped_y(kTextDrop) + 25.0f);
    EXPECT_FLOAT_EQ(number->x, dropped_x(kNumberDrop));
    EXPECT_FLOAT_EQ(number->y, dropped_y(kNumberDrop));
    EXPECT_FLOAT_EQ(number->width, 210.0f);
    EXPECT_FLOAT_EQ(number->height, 76.0f);
    EXPECT_FLOAT_EQ(lamp->x, dropped_x(kLampDrop));
    EXPECT_FLOAT_EQ(lamp->y, dropped_y(kLampDrop));
    EXPECT_FLOAT_EQ(button->x, lamp->x) << "left-aligned with the lamp";
    EXPECT_FLOAT_EQ(button->y, dropped_y(kButtonDrop));
    EXPECT_FLOAT_EQ(meter->y, dropped_y(kMeterDrop)) << "Escape left the meter where it was";
    EXPECT_NE(lamp->group_id, 0);
    EXPECT_EQ(button->group_id, lamp->group_id);
    EXPECT_FLOAT_EQ(lamp_copy->x, lamp->x + 20.0f);
    EXPECT_FLOAT_EQ(lamp_copy->y, lamp->y + 20.0f);
    EXPECT_FLOAT_EQ(button_copy->x, button->x + 20.0f);
    EXPECT_FLOAT_EQ(button_copy->y, button->y + 20.0f);
    EXPECT_EQ(button_copy->group_id, lamp_copy->group_id);
    EXPECT_NE(lamp_copy->group_id, lamp->group_id) << "the pasted pair forms a group of its own";

    // Opened again, the designer shows the page as it was laid out.
    running_ = sandbox_.Start({"--project", "designed.hmi"});
    window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Click(kOneToOne.x, kOneToOne.y);
    Click(kNumberDrop.x, kNumberDrop.y);
    Screenshot("designer-5-reopened");
    EXPECT_FALSE(Canvas() == empty_canvas);
    // "返回视觉" brings up the vision side of the workbench: its link window, over the canvas.
    const std::vector<std::uint32_t> before_vision = Canvas();
    Click(kBackToVision.x, kBackToVision.y);
    Screenshot("designer-6-back-to-vision");
    EXPECT_FALSE(Canvas() == before_vision) << "no window came up";
    EXPECT_EQ(CloseAndWait(window), 0);
}

// The display lost while the editor holds an unsaved change: nothing can be asked, so the
// program ends in order and keeps the change as a copy in its data folder, saying where on
// standard error and in the log; the project file stays as it was. The server may go away while
// the program waits for input, or the connection may break in the middle of a frame's size
// request, whose answer then never comes: the frame and the window's saved placement keep what
// was known. Another client may also destroy the window, whose size the server then refuses to tell.
TEST_F(DesignerSession, ALostDisplayKeepsTheUnsavedProjectAsACopyInTheDataFolder) {
    enum class Loss { kServerGone, kBrokenDuringASizeRequest, kWindowDestroyed };
    for (const Loss loss : {Loss::kServerGone, Loss::kBrokenDuringASizeRequest, Loss::kWindowDestroyed}) {
        const bool broken_in_request = loss == Loss::kBrokenDuringASizeRequest;
        SCOPED_TRACE(broken_in_request                ? "broken during a size request"
                     : loss == Loss::kWindowDestroyed ? "window destroyed by another client"
                                                      : "server gone");
        WorkbenchSandbox sandbox;
        auto own_display = std::make_unique<VirtualDisplay>(1280, 860);
        ASSERT_TRUE(own_display->ok());
        sandbox.set_display(own_display->name());
        const fs::path break_marker = sandbox.root() / "break-display-now";
        if (broken_in_request) BreakDisplayWhenMarked(sandbox, break_marker);
        fs::create_directories(sandbox.config());
        const fs::path settings = sandbox.config() / "hmi_settings.ini";
        const HmiWindowPlacement placed{30, 20, 1200, 800, false};
        for (const auto& [key, value] : {std::pair{"X", placed.x}, std::pair{"Y", placed.y},
                                         std::pair{"Width", placed.width}, std::pair{"Height", placed.height}})
            hmi::platform::WriteIniInteger(settings, "EditorWindow", key, value);
        TestProjectModel model;
        model.NewProject();
        const fs::path project = sandbox.work() / "line.hmi";
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, project, error)) << error;
        const std::string saved = ReadText(project);
        const std::size_t widgets = OpenedContent(project).widgets.size();

        pid_t pid = sandbox.Start({"--project", "line.hmi"});
        const unsigned long window = own_display->AwaitDrawnWindow(pid);
        ASSERT_NE(window, 0u) << sandbox.output();
        ASSERT_TRUE(own_display->AwaitStill(kWholeScreen));
        const Point one_to_one{kOneToOne.x + placed.x, kOneToOne.y + placed.y};
        own_display->Click(one_to_one.x, one_to_one.y);
        ASSERT_TRUE(own_display->AwaitStill(kWholeScreen));
        own_display->Drag(kTextTile.x + placed.x, kTextTile.y + placed.y, kTextDrop.x + placed.x,
                          kTextDrop.y + placed.y);
        ASSERT_TRUE(own_display->AwaitStill(kWholeScreen));

        if (broken_in_request) {
            WriteText(break_marker, "");
            // A frame asks for the window's size again.
            own_display->MovePointer(kCanvasMin.x, kCanvasMin.y);
        } else if (loss == Loss::kWindowDestroyed) {
            own_display->Destroy(window);
        } else {
            own_display.reset();
        }
        const std::optional<int> exit_code = WaitForExit(std::exchange(pid, -1), kProgramStepLimit);
        EXPECT_EQ(exit_code, 0) << sandbox.output();
        const std::string output = sandbox.output();
        const std::string told = "的未保存修改已另存为 ";
        const std::size_t at = output.find(told);
        ASSERT_NE(at, std::string::npos) << output;
        const std::size_t from = at + told.size();
        const fs::path copy = output.substr(from, output.find("（", from) - from);
        EXPECT_EQ(copy.parent_path(), sandbox.app() / "unsaved-projects") << "the portable data folder";
        EXPECT_EQ(copy.filename().string().rfind("line-未保存-", 0), 0u) << copy;
        const std::string log = sandbox.LogText();
        const std::size_t logged = log.find("[WARN] [HMI-Project] 显示连接已断开，无法询问是否保存：工程 ");
        ASSERT_NE(logged, std::string::npos) << log;
        EXPECT_NE(log.find(told + copy.string(), logged), std::string::npos) << log;
        EXPECT_NE(log.find("standalone exit after the display connection was lost"), std::string::npos) << log;

        EXPECT_EQ(ReadText(project), saved) << "the project itself is never written";
        const ProjectSnapshot kept = OpenedContent(copy);
        ASSERT_EQ(kept.widgets.size(), widgets + 1) << "the dropped text is in the copy";
        EXPECT_NE(WidgetOfType(kept.widgets, kHmiWidgetText), nullptr);

        const HmiWindowPlacement written = ReadWindowPlacement(settings, true);
        EXPECT_EQ(written.x, placed.x);
        EXPECT_EQ(written.y, placed.y);
        EXPECT_EQ(written.width, placed.width);
        EXPECT_EQ(written.height, placed.height);
        EXPECT_FALSE(written.maximized);
    }
}

// An edited project left alone is saved once the idle time has passed since the edit, with no
// input to wake the program: shown, and minimised too, where nothing is drawn. Each attempt is
// logged, a failed one with its reason, as nobody may be looking; a failed one is tried again
// only after the idle time.
TEST_F(DesignerSession, AnEditedProjectLeftAloneIsSavedAfterTheIdleTimeShownOrMinimised) {
    hmi::platform::WriteIniInteger(settings(), "Project", "AutoSaveMinutes", 1);
    TestProjectModel model;
    model.NewProject();
    const fs::path project = sandbox_.work() / "line.hmi";
    std::string error;
    ASSERT_TRUE(SaveSessionProject(model, project, error)) << error;
    // The versions kept before a save cannot be made while a file stands where their folder goes.
    const fs::path history = sandbox_.work() / "line.history";
    fs::remove_all(history);
    WriteText(history, "");
    running_ = sandbox_.Start({"--project", "line.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Click(kOneToOne.x, kOneToOne.y);

    constexpr auto kIdleTime = std::chrono::minutes(1);
    const auto logged = [&](const std::string& line) {
        return WaitUntil([&] { return sandbox_.LogText().find(line) != std::string::npos; },
                         kIdleTime + std::chrono::seconds(40));
    };
    auto edited = std::chrono::steady_clock::now();
    Drag(kTextTile, kTextDrop);
    ASSERT_TRUE(logged("[WARN] [HMI-Project] auto-save failed project=" + project.string() + ": "))
        << sandbox_.LogText();
    EXPECT_GE(std::chrono::steady_clock::now() - edited, kIdleTime) << "tried before the idle time";
    EXPECT_EQ(WidgetOfType(OpenedContent(project).widgets, kHmiWidgetText), nullptr) << "the file was written";
    fs::remove(history);

    edited = std::chrono::steady_clock::now();
    Drag(kNumberTile, kNumberDrop);
    ASSERT_TRUE(display_->SetMinimised(window, true));
    ASSERT_TRUE(logged("[INFO] [HMI-Project] auto-saved project=" + project.string())) << sandbox_.LogText();
    EXPECT_GE(std::chrono::steady_clock::now() - edited, kIdleTime) << "saved before the idle time";
    const ProjectSnapshot saved = OpenedContent(project);
    EXPECT_NE(WidgetOfType(saved.widgets, kHmiWidgetText), nullptr);
    EXPECT_NE(WidgetOfType(saved.widgets, kHmiWidgetNumericDisplay), nullptr);
    const std::string log = sandbox_.LogText();
    EXPECT_EQ(log.find("auto-save failed"), log.rfind("auto-save failed")) << "retried before the idle time: " << log;

    // Nothing is left to ask about at the close.
    ASSERT_TRUE(display_->SetMinimised(window, false));
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.LogText();
}
