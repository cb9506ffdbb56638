#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/modbus_peer/peer_engine_support.h"
#include "model/project/project_model.h"
#include "platform/ini_store.h"
#include "runtime/runtime_test_support.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"

// A session with the real Rididod on an Xvfb display of the suite's own: the workbench's window
// is placed at the screen's top left with a fixed size, so a test clicks by coordinates.
template <int DisplayWidth, int DisplayHeight>
class WorkbenchSessionTest : public ::testing::Test {
protected:
    WorkbenchSessionTest(int window_width, int window_height)
        : window_width_(window_width), window_height_(window_height) {}

    static void SetUpTestSuite() { display_ = std::make_unique<VirtualDisplay>(DisplayWidth, DisplayHeight); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
        sandbox_.set_display(display_->name());
        std::filesystem::create_directories(sandbox_.config());
        for (const char* section : {"EditorWindow", "RuntimeWindow"}) {
            hmi::platform::WriteIniInteger(settings(), section, "X", 0);
            hmi::platform::WriteIniInteger(settings(), section, "Y", 0);
            hmi::platform::WriteIniInteger(settings(), section, "Width", window_width_);
            hmi::platform::WriteIniInteger(settings(), section, "Height", window_height_);
        }
    }
    // A program left running by a failed step is killed.
    void TearDown() override {
        if (running_ > 0) WaitForExit(running_, std::chrono::milliseconds(0));
    }

    std::filesystem::path settings() const { return sandbox_.config() / "hmi_settings.ini"; }

    // A strip at the window's left edge that a modal dialog's shade darkens: an input that opens
    // one waits for it to change before acting in the dialog.
    static constexpr ScreenArea kShadedStrip{2, 300, 60, 310};
    static constexpr ScreenArea kWholeScreen{0, 0, DisplayWidth, DisplayHeight};

    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Clicks (x, y) and waits until `area` shows something new and then holds still: what the
    // click opens there has been drawn.
    static bool ClickAndAwaitDrawn(int x, int y, const ScreenArea& area) {
        return display_->ClickAndAwaitChange(x, y, area) && display_->AwaitStill(area);
    }
    // The whole screen holds still: the last input's frames have been drawn.
    static bool AwaitStillScreen() { return display_->AwaitStill(kWholeScreen); }
    // Gives `input` and waits until the screen shows something new and then holds still: what
    // the input opened or changed has been drawn.
    template <typename Input>
    static bool AwaitRedrawAfter(Input input) {
        const std::vector<std::uint32_t> before = display_->Region(kWholeScreen);
        input();
        return WaitUntil([&] { return display_->Region(kWholeScreen) != before; }, kProgramStepLimit) &&
               AwaitStillScreen();
    }
    // Opens the menu at (menu_x, menu_y), picks the item at (item_x, item_y) once the menu's
    // list is drawn over it, and returns when the list has gone.
    static void ChooseMenuItem(int menu_x, int menu_y, int item_x, int item_y) {
        const ScreenArea item{item_x - 24, item_y - 6, item_x + 24, item_y + 6};
        EXPECT_TRUE(display_->ClickAndAwaitChange(menu_x, menu_y, item)) << "the menu did not open";
        // The item lights up under the pointer before the click closes the list.
        const std::vector<std::uint32_t> listed = display_->Region(item);
        display_->MovePointer(item_x, item_y);
        EXPECT_TRUE(WaitUntil([&] { return display_->Region(item) != listed; }, kProgramStepLimit))
            << "the item did not light up";
        EXPECT_TRUE(display_->ClickAndAwaitChange(item_x, item_y, item)) << "the menu did not close";
    }

    // Clicks (x, y), then waits until the screen holds still: what the click changes has been
    // drawn. A test whose screen keeps moving gives a pause instead.
    static constexpr int kUntilStill = -1;
    static void Click(int x, int y, int settle_ms = kUntilStill) {
        display_->Click(x, y);
        if (settle_ms == kUntilStill)
            EXPECT_TRUE(AwaitStillScreen()) << "the screen kept changing after a click at " << x << ", " << y;
        else
            Pause(settle_ms);
    }
    // Letters, digits, blanks, dashes and dots, one key at a time.
    static void Type(const std::string& text) {
        for (const char letter : text)
            display_->Key(letter == ' '   ? std::string("space")
                          : letter == '-' ? std::string("minus")
                          : letter == '.' ? std::string("period")
                                          : std::string(1, letter));
    }
    // What the window manager sends when the user closes the window, then the program's exit code.
    std::optional<int> CloseAndWait(unsigned long window) {
        EXPECT_TRUE(display_->RequestClose(window));
        const pid_t pid = running_;
        running_ = -1;
        return WaitForExit(pid, kProgramStepLimit);
    }
    // Accepts the device on site for the sandbox's user: the approval is signed with the key the
    // sandboxed program will read.
    void ApproveForSandboxUser(HmiDevice& device) const {
        const char* current = getenv("XDG_CONFIG_HOME");
        const std::string previous = current != nullptr ? current : "";
        setenv("XDG_CONFIG_HOME", (sandbox_.root() / "config-home").c_str(), 1);
        ApproveFieldWrites(device);
        if (previous.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    }
    // A new project with one empty page and no tags.
    static void StartOnePageProject(HmiProjectModel& model) {
        model.NewProject();
        model.tags.clear();
        model.pages.resize(1);
        model.pages[0].id = 1;
        model.widgets.clear();
    }
    // The same with one accepted Modbus TCP PLC, "线体PLC" on the port.
    void StartOnePlcProject(HmiProjectModel& model, int port) const {
        StartOnePageProject(model);
        model.devices = {TcpDevice(1, port)};
        model.devices[0].name = "线体PLC";
        ApproveForSandboxUser(model.devices[0]);
    }
    // Production through the launcher with auto-start, as the first start of the day does it: the
    // launcher ends and the runtime it started has drawn its window.
    void StartProduction(const std::filesystem::path& project) {
        std::filesystem::copy_file(std::filesystem::path(RIDIDOD_BINARY_DIR) / "bin" / "RididodRun",
                                   sandbox_.app() / "RididodRun", std::filesystem::copy_options::skip_existing);
        const pid_t launcher =
            sandbox_.StartProgram(sandbox_.app() / "RididodRun", {"--project", project.string(), "--auto-start"});
        ASSERT_EQ(WaitForExit(launcher, std::chrono::seconds(60)), 0) << sandbox_.output();
        ASSERT_TRUE(WaitUntil([&] { return (running_ = ProcessOf(sandbox_.program())) != 0; }, kProgramStepLimit));
        ASSERT_NE(display_->AwaitDrawnWindow(running_), 0u) << sandbox_.output();
    }
    // The screen as a binary PPM under the build folder's "screenshots".
    static void Screenshot(const std::string& name) {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        const std::filesystem::path folder = std::filesystem::path(RIDIDOD_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(folder);
        std::ofstream file(folder / (name + ".ppm"), std::ios::binary);
        file << "P6\n" << width << " " << height << "\n255\n";
        for (const std::uint32_t pixel : screen) {
            const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                                 static_cast<char>(pixel)};
            file.write(rgb, 3);
        }
    }

    // Pixels within `tolerance` of the colour in each channel, and where the first one is.
    static int CountColour(std::uint32_t rgb, int tolerance, int* x = nullptr, int* y = nullptr) {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        int count = 0;
        for (int i = 0; i < static_cast<int>(screen.size()); ++i) {
            const std::uint32_t p = screen[static_cast<std::size_t>(i)];
            bool near = true;
            for (const int shift : {0, 8, 16})
                near = near && std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= tolerance;
            if (!near) continue;
            if (count++ == 0 && x != nullptr) {
                *x = i % width;
                *y = i / width;
            }
        }
        return count;
    }

    bool LogShows(const std::string& text) const { return sandbox_.LogText().find(text) != std::string::npos; }
    bool AwaitLog(const std::string& text, std::chrono::seconds limit = kProgramStepLimit) const {
        return WaitUntil([&] { return LogShows(text); }, limit);
    }

    static inline std::unique_ptr<VirtualDisplay> display_;
    WorkbenchSandbox sandbox_;
    pid_t running_ = -1;

private:
    int window_width_;
    int window_height_;
};
