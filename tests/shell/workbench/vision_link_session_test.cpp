// The window "视觉连接" on the real workbench, driven with the pointer and the keys on an Xvfb
// display of the test's own, with the stand-in vision program publishing on the channels of a
// folder: the link is enabled and pointed to that folder, and a vision tag of the running project
// takes the program's value. Positions are those of a 1000 x 700 window at the screen's top left
// corner.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/project/project_model_test_support.h"
#include "platform/ini_store.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/stand_in_vision.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"
#include "shell/workbench/workbench_session_test.h"
#include "support/vision_channels.h"
#include "vision/hmi_shared_channel.h"
#include "vision/hmi_vision_link.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
namespace fs = std::filesystem;

class VisionLinkSession : public WorkbenchSessionTest<1200, 800> {
protected:
    VisionLinkSession() : WorkbenchSessionTest(1000, 700) {}

    void SetUp() override {
        WorkbenchSessionTest::SetUp();
        // The link starts switched off and pointed to a folder with no vision program.
        hmi::platform::WriteIniString(settings(), "Vision", "Enabled", "0");
        hmi::platform::WriteIniString(settings(), "Vision", "Directory", sandbox_.app().string());
    }

    // The window's link status line is drawn green once "视觉程序已连接", amber while not.
    static bool StatusShowsConnected() {
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        int green = 0;
        for (int y = 205; y < 221 && y < height; ++y)
            for (int x = 72; x < 182 && x < width; ++x) {
                const std::uint32_t pixel = screen[static_cast<std::size_t>(y) * width + x];
                const int r = (pixel >> 16) & 0xFF;
                const int g = (pixel >> 8) & 0xFF;
                const int b = pixel & 0xFF;
                green += g > r + 60 && g > b + 30;
            }
        return green > 30;
    }
    std::string VisionSetting(const char* key) const {
        return hmi::platform::ReadIniString(settings(), "Vision", key, "", 4096);
    }
};

// Shared memory here outlives the programs that made it: the runtime's link leaves none behind
// when the program ends.
TEST_F(VisionLinkSession, TheLinksSharedMemoryGoesWhenTheProgramEnds) {
    const fs::path vision_folder = fs::weakly_canonical(sandbox_.work()) / "vision-off";
    fs::create_directories(vision_folder);
    hmi::platform::WriteIniString(settings(), "Vision", "Enabled", "1");
    hmi::platform::WriteIniString(settings(), "Vision", "Directory", vision_folder.string());
    const std::string key = HmiVisionLink::ChannelKey(vision_folder.string());
    const auto objects_left = [&] {
        int left = 0;
        for (const char* channel : {"VisionSnapshot.", "VisionRequest."})
            for (const char* object : {".data", ".lock"})
                left += fs::exists("/dev/shm" + HmiSharedChannel::ObjectName(channel + key) + object);
        return left;
    };
    {
        TestProjectModel model;
        model.NewProject();
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "plain.hmi", error)) << error;
    }
    running_ = sandbox_.Start({"--project", "plain.hmi", "--runtime"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    EXPECT_TRUE(WaitUntil([&] { return objects_left() == 4; }, kProgramStepLimit))
        << "the link never opened its channels";

    EXPECT_TRUE(display_->RequestClose(window));
    EXPECT_EQ(WaitForExit(running_, kProgramStepLimit), 0) << sandbox_.output();
    running_ = -1;
    EXPECT_EQ(objects_left(), 0);
    RemoveVisionChannels(key);
}

}  // namespace

TEST_F(VisionLinkSession, EnabledAndPointedLinkFeedsTheProjectsVisionTag) {
    // The vision program's folder, relative to the workbench's working folder as a user may type it.
    const fs::path vision_folder = fs::weakly_canonical(sandbox_.work()) / "vision";
    ASSERT_TRUE(StartStandInVision(sandbox_, vision_folder));
    std::ofstream(vision_folder / "Zovodiv") << "stand-in";

    // The project is bound to the program's vision project; an alarm fires only when its vision
    // parameter tag holds exactly the program's exposure, 12.5.
    {
        TestProjectModel model;
        model.NewProject();
        model.bound_vision_project = "线体A";
        model.tags = {ExposureParameterTag(1)};
        HmiAlarmRule rule;
        rule.id = 1;
        rule.tag_id = 1;
        rule.bit_alarm = false;
        rule.compare_operator = 2;
        rule.compare_constant = 12.5;
        rule.content = "曝光已取自视觉程序";
        model.alarms = {rule};
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "vision.hmi", error)) << error;
    }
    running_ = sandbox_.Start({"--project", "vision.hmi", "--runtime", "--auto-start"});
    ASSERT_NE(display_->AwaitDrawnWindow(running_), 0u) << sandbox_.output();
    Pause(800);

    // "设备与数据" / "视觉连接".
    ChooseMenuItem(283, 14, 279, 172);
    ASSERT_TRUE(AwaitStillScreen());
    EXPECT_FALSE(StatusShowsConnected());
    // "启用视觉联动", the folder typed over the old one, "重新连接".
    Click(86, 112);
    ASSERT_TRUE(WaitUntil([&] { return VisionSetting("Enabled") == "1"; }, kProgramStepLimit))
        << "the link was not enabled\n"
        << sandbox_.LogText();
    Click(285, 147);
    display_->Key("ctrl+a");
    for (const char letter : std::string("vision")) display_->Key(std::string(1, letter));
    Click(110, 182);
    EXPECT_TRUE(WaitUntil([&] { return VisionSetting("Directory") == vision_folder.string(); }, kProgramStepLimit))
        << VisionSetting("Directory");
    EXPECT_TRUE(WaitUntil(StatusShowsConnected, kProgramStepLimit));

    EXPECT_TRUE(
        WaitUntil([&] { return LogShows("rule=1 发生 address=param.exposure 曝光已取自视觉程序"); }, kProgramStepLimit))
        << sandbox_.LogText();
}
