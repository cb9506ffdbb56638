/*
 * Tests the workbench settings, appearance, run-information and about windows, partly through
 * their plain functions and partly by drawing them and working their controls with a pointer
 * driver. Workbench state lives in the fixture and a scratch folder, so each test starts afresh.
 * Appearance state belongs to the whole process, so its fixture has to flush and clear what an
 * earlier test left behind. Results are checked both in memory and in the files written.
 */
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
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
#include "support/pointer_driver.h"
#include "window/appearance_settings.h"

namespace {

// The window edits these members through the context. The folder callback records the path and
// reports success, so no file manager is started.
class WorkbenchSettingsWindow : public ShellWindowTest {
protected:
    WorkbenchSettingsWindowContext Context() {
        return {open,
                engineer,
                editor_view,
                settings,
                backup,
                settings_file,
                project_path,
                [this](const std::filesystem::path& opened) {
                    opened_folders.push_back(opened);
                    return true;
                }};
    }

    // Declared before the two paths below, whose initialisers use it: members are initialised in
    // order of declaration.
    ScratchFolder folder;
    std::filesystem::path settings_file = folder.path() / "hmi_settings.ini";
    std::filesystem::path project_path = folder.path() / "line1.hmi";
    bool open = true;
    bool engineer = true;
    bool editor_view = true;
    HmiWorkbenchSettings settings;
    HmiBackupPolicy backup;
    std::vector<std::filesystem::path> opened_folders;
};

// The appearance file is read once per process: every test of this executable that saves the
// appearance saves it under one program folder.
class AppearanceWindow : public ShellWindowTest {
protected:
    static const std::filesystem::path& ProgramFolder() {
        // Built once and then reused for the life of the process. The process id keeps test runs
        // going on at the same time out of each other's folder.
        static const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("rididod-appearance-window-" + std::to_string(::getpid()));
        return folder;
    }

    void SetUp() override {
        ShellWindowTest::SetUp();
        LoadAppearanceSettings(ProgramFolder());
        AppearanceWindowOpen() = true;
        // A change left pending by an earlier test is written now, then the folder starts empty.
        driver.Step();
        std::filesystem::remove_all(ProgramFolder());
    }

    void TearDown() override {
        // The flag outlives the fixture, so it is reset for the tests that follow.
        AppearanceWindowOpen() = false;
        std::filesystem::remove_all(ProgramFolder());
        ShellWindowTest::TearDown();
    }

    // Reads the file again on each call, apart from the live settings, so a check can tell a saved
    // change from one that is only in memory.
    static HmiAppearanceSettings Saved() { return ReadAppearanceFile(IniFile(), HmiAppearanceSettings{}); }
    static std::filesystem::path IniFile() { return ProgramFolder() / "config" / "hmi_appearance.ini"; }

    // Each step of the driver draws this window once; labels are looked up under the given title.
    PointerDriver driver{"外观与主题", [] { DrawAppearanceWindow(); }};
};

}  // namespace

TEST_F(WorkbenchSettingsWindow, EditsAreClampedHandedToTheNextSaveAndWrittenTogether) {
    settings.auto_save = false;
    settings.auto_save_minutes = 500;
    settings.versioned_backups = false;
    settings.version_retention = 0;
    // The limits are applied to the settings themselves before they are handed on: 500 minutes
    // become 120 and 0 versions become 1, and the same values reach the backup policy and the
    // file.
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
    // Read as raw text to pin the stored form of a switch, which the reader above would hide.
    EXPECT_EQ(hmi::platform::ReadIniString(settings_file, "Project", "AutoSave", "", 16), "0");
}

TEST_F(WorkbenchSettingsWindow, HistoryFolderIsCreatedThenOpened) {
    ASSERT_TRUE(OpenProjectHistoryFolder(project_path, Context().open_folder));
    ASSERT_EQ(opened_folders.size(), 1u);
    // The folder sits beside the project and takes its name with the extension replaced: line1.hmi
    // gives line1.history.
    EXPECT_EQ(opened_folders[0], folder.path() / "line1.history");
    EXPECT_TRUE(std::filesystem::is_directory(opened_folders[0]));

    // A plain file where the folder belongs: nothing is opened.
    const std::filesystem::path other = folder.path() / "line2.hmi";
    std::ofstream(folder.path() / "line2.history") << "not a folder";
    EXPECT_FALSE(OpenProjectHistoryFolder(other, Context().open_folder));
    // The count is still 1, so the callback was not reached for the second project.
    EXPECT_EQ(opened_folders.size(), 1u);
}

TEST_F(WorkbenchSettingsWindow, DrawsOnlyForEngineers) {
    // The refused case has to come first: the GUI library remembers a window once drawn, and the
    // look-up would then find it even if this frame had not drawn it.
    engineer = false;
    Frame([&] { DrawWorkbenchSettingsWindow(Context()); });
    EXPECT_EQ(ImGui::FindWindowByName("工作台设置"), nullptr);
    engineer = true;
    WorkbenchSettingsOutcome outcome;
    Frame([&] { outcome = DrawWorkbenchSettingsWindow(Context()); });
    EXPECT_NE(ImGui::FindWindowByName("工作台设置"), nullptr);
    // -1 stands for no pick in this frame; 0 and above are presets.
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
    // The file name is shown whole, with both extensions.
    EXPECT_EQ(RuntimeDisplayName("", "/plant/line1.hmi.json"), "line1.hmi.json");
    EXPECT_EQ(RuntimeDisplayName("", ""), "未命名");

    // The first entry alone passes. The second has similar wording but lacks the part about the
    // lock, and the third has the same last field but concerns something else.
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
    // Starts at the other value, so that none can only have come from the draw.
    RunInformationRequest request = RunInformationRequest::switch_project;
    Frame([&] {
        request =
            DrawRunInformationWindow({model, vision, info_open, port_dialog_open, name, path, false, true, serial});
    });
    EXPECT_EQ(request, RunInformationRequest::none);
    EXPECT_NE(ImGui::FindWindowByName("当前运行工程"), nullptr);

    bool about_open = true;
    const std::filesystem::path exe_folder = "/nonexistent";
    Frame([&] { DrawAboutWindow({about_open, nullptr, exe_folder, "0.4.73", true, name, {}}); });
    EXPECT_NE(ImGui::FindWindowByName("关于 Varodir HMI"), nullptr);
    // The path is only put together, not looked up, since this folder does not exist; the flag
    // chooses between the two file names.
    EXPECT_EQ(AboutLogoPath(exe_folder, true), exe_folder / "assets" / "branding" / "Vozura-logo.png");
    EXPECT_EQ(AboutLogoPath(exe_folder, false), exe_folder / "assets" / "branding" / "Vozura-logo-light.png");

    AppearanceWindowOpen() = true;
    Frame([] { DrawAppearanceWindow(); });
    EXPECT_NE(ImGui::FindWindowByName("外观与主题"), nullptr);
    AppearanceWindowOpen() = false;
}

TEST_F(WorkbenchSettingsWindow, LayoutPickIsWrittenAndHandedBackInTheEditorViewOnly) {
    settings.versioned_backups = false;
    settings.version_retention = 7;
    int picked = -1;
    PointerDriver driver("工作台设置", [&] {
        const WorkbenchSettingsOutcome outcome = DrawWorkbenchSettingsWindow(Context());
        // An outcome covers a single frame, so a pick is kept here past the frames that follow the
        // click.
        if (outcome.picked_layout_preset >= 0) picked = outcome.picked_layout_preset;
    });
    // The number box lies one id scope deeper than its label, because the field shares that scope
    // with its step buttons. Its id is therefore hashed once more from the label's id.
    const auto input_id = [&](const char* label) { return ImHashStr("", 0, driver.Id(label)); };
    const auto stored = [&](const char* section, const char* key) {
        return hmi::platform::ReadIniString(settings_file, section, key, "<absent>", 16);
    };
    driver.Step();

    ASSERT_GE(driver.Find(input_id("保留版本数")).x, 0.0f);
    EXPECT_TRUE(driver.disabled) << "no versions are kept, so their count cannot be edited";
    ASSERT_GE(driver.Find(driver.Id("自定义")).x, 0.0f);
    EXPECT_TRUE(driver.tooltip);

    ASSERT_TRUE(driver.Click(driver.Id("宽画布")));
    EXPECT_EQ(picked, 2);
    EXPECT_EQ(settings.editor_layout_preset, 2);
    EXPECT_EQ(stored("Workbench", "EditorLayoutPreset"), "2");
    EXPECT_EQ(stored("Project", "AutoSave"), "<absent>") << "a layout pick writes only its own key";

    // Each frame builds a new context, so the change applies from the next step on.
    editor_view = false;
    picked = -1;
    // Click reports that the item was found, not that it reacted: it succeeds on the disabled
    // choice too, so the unchanged values below are the real check.
    ASSERT_TRUE(driver.Click(driver.Id("参数优先")));
    EXPECT_TRUE(driver.disabled);
    EXPECT_EQ(picked, -1);
    EXPECT_EQ(settings.editor_layout_preset, 2);
    EXPECT_EQ(stored("Workbench", "EditorLayoutPreset"), "2");
    ASSERT_GE(driver.Find(driver.Id("自定义")).x, 0.0f);
    EXPECT_TRUE(driver.tooltip) << "the hint shows on the disabled choice too";

    // Switching versions on writes the whole project group, including the retention of 7 that was
    // set only in memory at the start.
    ASSERT_TRUE(driver.Click(driver.Id("保存前创建可恢复版本")));
    EXPECT_TRUE(settings.versioned_backups);
    EXPECT_TRUE(backup.enabled);
    EXPECT_EQ(backup.keep, 7);
    EXPECT_EQ(stored("Project", "VersionedBackups"), "1");
    EXPECT_EQ(stored("Project", "VersionRetention"), "7");
    EXPECT_EQ(stored("Project", "AutoSaveMinutes"), std::to_string(settings.auto_save_minutes));
    ASSERT_GE(driver.Find(input_id("保留版本数")).x, 0.0f);
    EXPECT_FALSE(driver.disabled);
}

TEST_F(AppearanceWindow, ChangeIsSavedOnceNoItemIsActive) {
    // None of these values is a default, so finding them in the file shows that they came from
    // here.
    AppearanceSettings() = HmiAppearanceSettings{2, true, 0xFF203040u, 1.1f};
    const ImVec2 slider = driver.Find(driver.Id("界面字号"));
    ASSERT_GE(slider.x, 0.0f);
    const ImVec2 dragged(slider.x + 60.0f, slider.y);
    // Hover, press and drag each take a frame, and the button stays down through the last one to
    // keep the slider active.
    driver.Step(slider);
    driver.Step(slider, true);
    driver.Step(dragged, true);
    EXPECT_TRUE(AppearanceChangePending());
    EXPECT_FALSE(std::filesystem::exists(IniFile())) << "nothing is written while the slider is held";

    // Releasing the button ends the activity, and the save happens within this same frame.
    driver.Step(dragged);
    EXPECT_FALSE(AppearanceChangePending());
    const HmiAppearanceSettings saved = Saved();
    EXPECT_EQ(saved.preset, 2);
    EXPECT_TRUE(saved.custom);
    EXPECT_EQ(saved.background, 0xFF203040u);
    // The file holds the scale in whole percent, so rounding can move it by up to 0.005.
    EXPECT_NEAR(saved.scale, AppearanceSettings().scale, 0.006f);
    // Shows that the drag really moved the slider; the comparison above would also hold for an
    // untouched value.
    EXPECT_NE(AppearanceSettings().scale, 1.1f);

    ASSERT_TRUE(driver.Click(driver.Id("恢复灰蓝默认")));
    std::ifstream file(IniFile());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The background is written in decimal without its top byte: 0xFFF6F1ED becomes 0xF6F1ED,
    // which is 16183789. A scale of 1.0 is written as 100.
    EXPECT_EQ(text, "[Appearance]\nPreset=0\nCustom=0\nBackground=16183789\nScale=100\n");
}

TEST_F(AppearanceWindow, PresetChoiceTurnsTheCustomBackgroundOff) {
    // Starts with the custom background on, so that choosing a preset has something to turn off.
    AppearanceSettings() = HmiAppearanceSettings{0, true, 0xFF000000u, 1.0f};
    ASSERT_TRUE(driver.ChooseComboItem(driver.Id("界面样式"), 1)) << "dark grey";
    EXPECT_EQ(AppearanceSettings().preset, 1);
    EXPECT_FALSE(AppearanceSettings().custom);
    EXPECT_EQ(Saved().preset, 1);
    EXPECT_FALSE(Saved().custom);
}

TEST_F(AppearanceWindow, TypedScaleIsKeptInRange) {
    // Ctrl+click turns the slider into a text field; a typed 0 would shrink every text to nothing.
    for (const char typed : {'0', '9'}) {
        SCOPED_TRACE(typed);
        // Put back to the middle, so that the second round does not start from the limit the first
        // one reached.
        AppearanceSettings().scale = 1.0f;
        ASSERT_TRUE(driver.Click(driver.Id("界面字号"), true));
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(typed));
        driver.Step();
        // Pressing far from the field takes the focus away, which ends the typing; the release
        // after it leaves no item active, so the change can be saved.
        driver.Step(ImVec2(1200.0f, 760.0f), true);
        driver.Step(ImVec2(1200.0f, 760.0f));
        // A typed 0 ends at the lower limit 0.85 and a typed 9 at the upper limit 1.25.
        EXPECT_FLOAT_EQ(AppearanceSettings().scale, typed == '0' ? 0.85f : 1.25f);
        EXPECT_FLOAT_EQ(Saved().scale, AppearanceSettings().scale);
    }
}

TEST_F(AppearanceWindow, FailedSaveIsShownInTheWindow) {
    // Creates the config folder too. A folder in the file's place makes the write fail whatever
    // rights the user has.
    std::filesystem::create_directories(IniFile());  // a folder where the file belongs
    AppearanceSettings() = HmiAppearanceSettings{};
    ASSERT_TRUE(driver.Click(driver.Id("自定义界面底色")));
    EXPECT_TRUE(AppearanceSettings().custom);
    // The change applies in memory and stays pending, so a failed write does not lose it.
    EXPECT_TRUE(AppearanceChangePending());
    EXPECT_NE(driver.Text().find("外观保存失败，无法写入 " + IniFile().string() + "。"), std::string::npos);

    std::filesystem::remove(IniFile());
    // The second click turns the option off again, and this time the write succeeds, which clears
    // both the pending state and the message.
    ASSERT_TRUE(driver.Click(driver.Id("自定义界面底色")));
    EXPECT_FALSE(AppearanceChangePending());
    EXPECT_EQ(driver.Text().find("外观保存失败"), std::string::npos);
    EXPECT_FALSE(Saved().custom);
}
