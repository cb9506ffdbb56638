#include <fstream>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "model/settings/workbench_settings.h"
#include "platform/ini_store.h"
#include "shell/windows/about_window.h"
#include "shell/windows/appearance_window.h"
#include "shell/windows/run_information_window.h"
#include "shell/windows/workbench_settings_window.h"
#include "shell_windows_support.h"

namespace {

class WorkbenchSettingsWindow : public ShellWindowTest {
protected:
    WorkbenchSettingsWindowContext Context() {
        return {open, engineer, true, settings, backup, settings_file, project_path,
                [this](const std::filesystem::path& opened) {
                    opened_folders.push_back(opened);
                    return true;
                }};
    }

    ScratchFolder folder;
    std::filesystem::path settings_file = folder.path() / "hmi_settings.ini";
    std::filesystem::path project_path = folder.path() / "line1.hmi";
    bool open = true;
    bool engineer = true;
    HmiWorkbenchSettings settings;
    HmiBackupPolicy backup;
    std::vector<std::filesystem::path> opened_folders;
};

}  // namespace

TEST_F(WorkbenchSettingsWindow, EditsAreClampedHandedToTheNextSaveAndWrittenTogether) {
    settings.auto_save = false;
    settings.auto_save_minutes = 500;
    settings.versioned_backups = false;
    settings.version_retention = 0;
    StoreProjectSettings(Context());
    EXPECT_EQ(settings.auto_save_minutes, 120);
    EXPECT_EQ(settings.version_retention, 1);
    EXPECT_FALSE(backup.enabled) << "the next save keeps no version";
    EXPECT_EQ(backup.keep, 1);

    const HmiWorkbenchSettings stored = ReadWorkbenchSettings(settings_file);
    EXPECT_FALSE(stored.auto_save);
    EXPECT_EQ(stored.auto_save_minutes, 120);
    EXPECT_FALSE(stored.versioned_backups);
    EXPECT_EQ(stored.version_retention, 1) << "turning versions off keeps the count";
    EXPECT_EQ(hmi::platform::ReadIniString(settings_file, "Project", "AutoSave", "", 16), "0");
}

TEST_F(WorkbenchSettingsWindow, HistoryFolderIsCreatedThenOpened) {
    ASSERT_TRUE(OpenProjectHistoryFolder(project_path, Context().open_folder));
    ASSERT_EQ(opened_folders.size(), 1u);
    EXPECT_EQ(opened_folders[0], folder.path() / "line1.history");
    EXPECT_TRUE(std::filesystem::is_directory(opened_folders[0]));

    // A plain file where the folder belongs: nothing is opened.
    const std::filesystem::path other = folder.path() / "line2.hmi";
    std::ofstream(folder.path() / "line2.history") << "not a folder";
    EXPECT_FALSE(OpenProjectHistoryFolder(other, Context().open_folder));
    EXPECT_EQ(opened_folders.size(), 1u);
}

TEST_F(WorkbenchSettingsWindow, DrawsOnlyForEngineers) {
    engineer = false;
    Frame([&] { DrawWorkbenchSettingsWindow(Context()); });
    EXPECT_EQ(ImGui::FindWindowByName("工作台设置"), nullptr);
    engineer = true;
    WorkbenchSettingsOutcome outcome;
    Frame([&] { outcome = DrawWorkbenchSettingsWindow(Context()); });
    EXPECT_NE(ImGui::FindWindowByName("工作台设置"), nullptr);
    EXPECT_EQ(outcome.picked_layout_preset, -1);
    EXPECT_FALSE(std::filesystem::exists(settings_file)) << "an untouched window writes nothing";
}

TEST_F(ShellWindowTest, RestoringTheDefaultAppearanceTurnsTheCustomBackgroundOff) {
    HmiAppearanceSettings settings;
    settings.preset = 2;
    settings.custom = true;
    settings.background = 0xff000000u;
    settings.scale = 1.2f;
    RestoreDefaultAppearance(settings);
    EXPECT_EQ(settings.preset, 0);
    EXPECT_FALSE(settings.custom);
    EXPECT_EQ(settings.background, 0xFFF6F1EDu);
    EXPECT_FLOAT_EQ(settings.scale, 1.0f);
}

TEST_F(ShellWindowTest, RunInformationNamesTheProjectAndTheLockedWrites) {
    EXPECT_EQ(RuntimeDisplayName("二号线", "/plant/line1.hmi"), "二号线");
    EXPECT_EQ(RuntimeDisplayName("", "/plant/line1.hmi.json"), "line1.hmi.json");
    EXPECT_EQ(RuntimeDisplayName("", ""), "未命名");

    const std::vector<HmiCheckIssue> issues = {
        {0, "设备 PLC 1", "未完整填写型号、固件和现场验收记录，PLC 写入保持锁定", 1},
        {0, "设备 PLC 2", "未完整填写型号、固件和现场验收记录", 0},  // an error, not the write gate
        {0, "变量 温度", "地址为空", 1},
    };
    EXPECT_EQ(PlcWriteGateEntries(issues),
              std::vector<std::string>{"设备 PLC 1：未完整填写型号、固件和现场验收记录，PLC 写入保持锁定"});
}

TEST_F(ShellWindowTest, RunInformationButtonsAndWindowsDrawHeadless) {
    bool info_open = true;
    bool port_dialog_open = false;
    const std::string name = "二号线";
    const std::filesystem::path path = "/plant/line1.hmi";
    RuntimeSerialOverride serial;
    RunInformationRequest request = RunInformationRequest::switch_project;
    Frame([&] {
        request = DrawRunInformationWindow({*hmi, info_open, port_dialog_open, name, path, false, true, serial});
    });
    EXPECT_EQ(request, RunInformationRequest::none);
    EXPECT_NE(ImGui::FindWindowByName("当前运行工程"), nullptr);

    bool about_open = true;
    const std::filesystem::path exe_folder = "/nonexistent";
    Frame([&] { DrawAboutWindow({about_open, nullptr, exe_folder, "0.4.73", true, name, {}}); });
    EXPECT_NE(ImGui::FindWindowByName("关于 Varodir HMI"), nullptr);
    EXPECT_EQ(AboutLogoPath(exe_folder, true), exe_folder / "assets" / "branding" / "Vozura-logo.png");
    EXPECT_EQ(AboutLogoPath(exe_folder, false), exe_folder / "assets" / "branding" / "Vozura-logo-light.png");

    AppearanceWindowOpen() = true;
    Frame([] { DrawAppearanceWindow(); });
    EXPECT_NE(ImGui::FindWindowByName("外观与主题"), nullptr);
    AppearanceWindowOpen() = false;
}
