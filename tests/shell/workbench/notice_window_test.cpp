/*
 * Drives the start notice's button through to a save, with a simulated pointer, a real project
 * object and files in a temporary folder. A kept copy is written and found again, its notice and
 * file offer go into the shell, and the driver draws the window and clicks the button. The click
 * makes the copy the current project, and the save that follows works on that project's path. The
 * steps therefore depend on their order: the save needs the opened copy, and the last check looks
 * for the same button id.
 */
#include "shell/workbench/notice_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/project_opener.h"
#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "runtime/runtime_state.h"
#include "shell/actions/save_actions.h"
#include "shell/actions/unsaved_copy.h"
#include "shell/entry/unsaved_copy_notice.h"
#include "shell/workbench/file_commands.h"
#include "shell/workbench/workbench_shell.h"
#include "support/gui_context_test.h"
#include "support/pointer_driver.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class UnsavedCopyNoticeWindow : public GuiContextTest {};

// The start's notice of a kept copy opens it with its button as "文件 → 打开" opens a file, and
// the opened copy is then saved where the user chooses. The buttons go with the notice's text:
// a newer message offers nothing, and without the file commands they are disabled.
TEST_F(UnsavedCopyNoticeWindow, TheNoticeOfAKeptCopyOpensItAndItsSaveAsksWhere) {
    TempFolder folder;
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.NewProject();
    const ProjectWriter write = [&hmi](const fs::path& target, std::string& error, const HmiBackupPolicy& backup) {
        return hmi.SaveProject(target, error, backup);
    };
    WorkbenchShell shell;
    shell.data_folder = folder.path() / "data";
    shell.settings_file = folder.path() / "hmi_settings.ini";
    ASSERT_TRUE(KeepUnsavedCopy(write, shell.data_folder, folder.path() / "line.hmi", "测试"));
    // The project that was copied is replaced before the copy is opened, so the path check after
    // the click shows what the click itself opened.
    hmi.NewProject();
    const UnsavedCopies found = FindUnsavedCopies(shell.data_folder, 0);
    ASSERT_EQ(found.copies.size(), 1u);
    const fs::path copy = found.copies[0];
    shell.mode.notice = UnsavedCopiesNotice(found.copies);
    // The offer is made with the notice's own text, which ties the buttons to it. The last check
    // changes only mode.notice and expects the button to be gone.
    shell.notice_files = NoticeFileOffer{shell.mode.notice, found.copies};

    bool may_open = true;
    const auto open = [&](const fs::path& file) {
        OpenAsCurrentProject(
            shell, [](bool) {},
            [&hmi](const fs::path& project, std::string& notice) { return OpenProjectFile(hmi, project, notice); },
            file);
    };
    PointerDriver driver{"提示", [&] {
                             // may_open is read again at each draw, so the test can switch the
                             // file commands off and on between steps; nullptr becomes an empty
                             // std::function.
                             DrawNoticeWindow(shell.mode.notice, shell.notice_files,
                                              may_open ? std::function<void(const fs::path&)>(open) : nullptr);
                         }};
    driver.Step();
    const std::string label = "打开 " + copy.filename().string() + "##0";
    // ImGui hashes the whole label, including the part after "##" that it does not display, so the
    // text must match the drawn button exactly.
    const ImGuiID button = driver.Id(label.c_str());

    may_open = false;
    // A disabled button is still drawn and has a position; a negative x, as in the last check,
    // means it was not found.
    ASSERT_GE(driver.Find(button).x, 0.0f);
    EXPECT_TRUE(driver.disabled) << "without the file commands nothing is opened";
    may_open = true;
    // Set before the click so that the later EXPECT_FALSE proves that opening the copy cleared it.
    shell.mode.changed = true;
    ASSERT_TRUE(driver.Click(button));
    ASSERT_TRUE(fs::equivalent(hmi.ProjectFile(), copy));
    EXPECT_FALSE(shell.mode.changed);
    EXPECT_EQ(shell.recent, std::vector<fs::path>{copy});

    int asked = 0;
    shell.mode.changed = true;
    ProjectSaveContext context{hmi.ProjectFile(), shell.mode.changed, shell.mode.notice,   shell.mode.locked,
                               shell.backup,      shell.recent,       shell.settings_file, shell.data_folder};
    // The chooser answers with an empty path, as a cancelled dialog does, so the save must report
    // false after asking once.
    EXPECT_FALSE(SaveProjectAction(*hmi.runtime_state, write, context, false, [&] {
        ++asked;
        return fs::path();
    }));
    EXPECT_EQ(asked, 1) << "the copy's save asks where to save";

    shell.mode.notice = "另一条提示";
    EXPECT_LT(driver.Find(button).x, 0.0f) << "a newer message offers nothing";
}

}  // namespace
