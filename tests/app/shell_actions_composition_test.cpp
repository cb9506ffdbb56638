// The shell's actions and set-up as the composed program runs them: the application object's own
// members, its project check, and a run switch reaching the check windows' PLC read test through
// the runtime's real host.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime_hmi.h"
#include "checks/check_windows_state.h"
#include "comm/device_session.h"
#include "display/display_state.h"
#include "shell/actions/run_actions.h"

namespace {

// A live application object whose devices never connect.
std::unique_ptr<RuntimeHmi> MakeOfflineHmi() {
    return std::make_unique<RuntimeHmi>(
        [](const HmiDevice&) -> std::unique_ptr<hmi::IDeviceSession> { return nullptr; });
}

TEST(CheckRuntimeStartTest, DefaultRunsTheProjectsOwnPrecheck) {
    std::unique_ptr<RuntimeHmi> hmi = MakeOfflineHmi();
    // The notice starts with text so that an untouched string can be told from one the check has
    // cleared or overwritten; an empty start could not show a clearing.
    std::string notice = "旧提示";
    // The expected value comes from the project's own precheck instead of a fixed result, so the
    // test holds whether or not this project has blocking issues.
    EXPECT_EQ(CheckRuntimeStart(*hmi, false, notice), HasNoBlockingIssues(hmi->PrecheckProject()));
    EXPECT_EQ(notice, "旧提示");
}

TEST(RunControlTest, StartEndsAStandaloneReadTestAndStopEndsOneOnTheRunningEngine) {
    std::unique_ptr<RuntimeHmi> hmi = MakeOfflineHmi();
    hmi->SetRunning(false);  // as start-up does
    hmi->check_windows->plc_read_test.active = true;
    hmi->check_windows->plc_read_test.standalone = true;
    hmi->check_windows->plc_read_test.engine = RuntimeHmi::MakeIoEngine(hmi->session_factory);
    // The read test's fields are set before this call because the switch to running is what ends a
    // standalone test: it drops the test's own engine and leaves the reason in the result.
    hmi->SetRunning(true);
    EXPECT_FALSE(hmi->check_windows->plc_read_test.active);
    EXPECT_EQ(hmi->check_windows->plc_read_test.engine, nullptr);
    EXPECT_EQ(hmi->check_windows->plc_read_test.result, "独立测试已结束：正式通信正在启动，请重新测试。");

    // The program is running now and the engine is still null from the first half, so this test
    // stands for one that borrows the running engine; the stop must end it.
    hmi->check_windows->plc_read_test.active = true;
    hmi->check_windows->plc_read_test.standalone = false;
    hmi->SetRunning(false);
    EXPECT_FALSE(hmi->check_windows->plc_read_test.active);
    EXPECT_EQ(hmi->check_windows->plc_read_test.result, "测试中断：通信已停止。");
}

TEST(SetEditorLayoutPresetTest, ClampsToTheRecommendedLayoutsAndAsksForARebuild) {
    // Presets 0 to 2 are stored as given, 5 comes down to 2 and -1 goes up to 0. Each pair gets a
    // new object, since a flag raised by an earlier pair would hide a missing request.
    for (const auto& [given, stored] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {5, 2}, {-1, 0}}) {
        std::unique_ptr<RuntimeHmi> hmi = MakeOfflineHmi();
        ASSERT_FALSE(hmi->editor_layout_preset_changed);
        hmi->SetEditorLayoutPreset(given);
        EXPECT_EQ(hmi->editor_layout_preset, stored) << given;
        EXPECT_TRUE(hmi->editor_layout_preset_changed) << given;
    }
}

TEST(InstallHostCallbacksTest, ReplacesTheCallbacksInstalledBefore) {
    std::unique_ptr<RuntimeHmi> hmi = MakeOfflineHmi();
    std::vector<std::string> calls;
    const auto install = [&](const std::string& who) {
        // Each callback copies the name, because it is called after the temporary string passed to
        // install is gone.
        hmi->InstallHostCallbacks(
            [&calls, who](const std::filesystem::path& path) {
                calls.push_back(who + " load " + path.string());
                return HmiImage{};
            },
            [&calls, who] {
                calls.push_back(who + " choose");
                return std::filesystem::path("/images/" + who + ".png");
            },
            [&calls, who] { calls.push_back(who + " clear"); });
    };
    install("first");
    install("second");
    hmi->display_state->load_image("/images/a.png");
    EXPECT_EQ(hmi->choose_image_file(), std::filesystem::path("/images/second.png"));
    hmi->clear_image_cache();
    EXPECT_EQ(calls, (std::vector<std::string>{"second load /images/a.png", "second choose", "second clear"}));
}

}  // namespace
