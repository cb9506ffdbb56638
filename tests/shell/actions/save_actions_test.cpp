/*
 * Tests what protects unsaved work: the decision to save before going on, the save action with its
 * file dialog, and the copies kept under unsaved-projects in the data folder. Dialogs and writers
 * are passed in as functions, so the tests count the questions and choose the answers, an empty
 * path standing for a cancelled dialog. The save context refers to the caller's variables, and
 * results such as the changed flag and the recent list are read from there. The fixture's writer
 * moves the model to the new file only after a successful save, so a failed one keeps the old
 * path.
 */
#include "shell/actions/save_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "app/project_opener.h"
#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_saver.h"
#include "model/settings/recent_projects.h"
#include "runtime/runtime_state.h"
#include "shell/actions/unsaved_copy.h"

namespace {

namespace fs = std::filesystem;

TEST(DecideUnsavedChangesTest, DecisionTable) {
    struct Case {
        bool changed;
        UnsavedChangesAnswer answer;
        bool save_result;
        bool go_on;
        bool asked;
        bool saved;
    };
    // The unchanged row would stop on cancel if it asked, so going on proves it did not look at
    // the answer. A yes goes on only if the save succeeds. The last row offers a save that would
    // work, to show that cancel neither saves nor goes on.
    const Case cases[] = {
        {false, UnsavedChangesAnswer::cancel, false, true, false, false},
        {true, UnsavedChangesAnswer::yes, true, true, true, true},
        {true, UnsavedChangesAnswer::yes, false, false, true, true},
        {true, UnsavedChangesAnswer::no, false, true, true, false},
        {true, UnsavedChangesAnswer::cancel, true, false, true, false},
    };
    for (const Case& c : cases) {
        bool asked = false;
        bool saved = false;
        const bool go_on = DecideUnsavedChanges(
            c.changed,
            [&] {
                asked = true;
                return c.answer;
            },
            [&] {
                saved = true;
                return c.save_result;
            });
        const int answer = static_cast<int>(c.answer);
        EXPECT_EQ(go_on, c.go_on) << "changed " << c.changed << " answer " << answer;
        EXPECT_EQ(asked, c.asked) << "changed " << c.changed << " answer " << answer;
        EXPECT_EQ(saved, c.saved) << "changed " << c.changed << " answer " << answer;
    }
}

class SaveProjectActionTest : public ::testing::Test {
protected:
    ProjectSaveFileChooser Chooser(fs::path answer) {
        return [this, answer] {
            ++chooser_calls;
            return answer;
        };
    }

    TempFolder folder;
    TestProjectModel model;
    hmi::RuntimeState runtime{[](const hmi::AlarmEvent&) {}};
    // As the application saves: the model takes the file it was saved to.
    ProjectWriter write = [this](const fs::path& target, std::string& error, const HmiBackupPolicy& policy) {
        if (!SaveProjectFile(model, runtime.access_session, target, error, policy)) return false;
        model.SetProjectFile(target);
        return true;
    };
    // A reference into the model, so the path changes by itself once the writer has called
    // SetProjectFile; a copy would stay empty.
    const fs::path& project_path = model.ProjectFile();
    bool changed = true;
    std::string notice;
    bool locked = false;
    HmiBackupPolicy backup{false, 10};
    std::vector<fs::path> recent;
    fs::path settings_file = folder.path() / "hmi_settings.ini";
    fs::path data_folder = folder.path() / "data";
    // Refers to members declared above, so it has to stay below them: members are initialised in
    // order of declaration.
    ProjectSaveContext context{project_path, changed, notice, locked, backup, recent, settings_file, data_folder};
    int chooser_calls = 0;
};

TEST_F(SaveProjectActionTest, UnsavedProjectAsksForAFileAndIsRememberedAfterTheSave) {
    const fs::path target = folder.path() / "line.hmi";
    // The false asks for a plain save. The dialog still opens because the project has no file yet.
    ASSERT_TRUE(SaveProjectAction(runtime, write, context, false, Chooser(target)));
    EXPECT_EQ(chooser_calls, 1);
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(project_path, target);
    EXPECT_FALSE(changed);
    EXPECT_EQ(recent, std::vector<fs::path>{target});
    EXPECT_EQ(ReadLastProject(settings_file), target);

    changed = true;
    // The chooser would cancel, so a save that opened it would return false.
    ASSERT_TRUE(SaveProjectAction(runtime, write, context, false, Chooser({})));
    EXPECT_EQ(chooser_calls, 1) << "a saved project goes to its own path";
    EXPECT_FALSE(changed);

    const fs::path copy = folder.path() / "copy.hmi";
    ASSERT_TRUE(SaveProjectAction(runtime, write, context, true, Chooser(copy)));
    EXPECT_EQ(chooser_calls, 2);
    EXPECT_EQ(project_path, copy);
    // The newest file comes first and the earlier one stays in the list.
    EXPECT_EQ(recent, (std::vector<fs::path>{copy, target}));
}

TEST_F(SaveProjectActionTest, CancelledDialogChangesNothing) {
    notice = "旧提示";
    EXPECT_FALSE(SaveProjectAction(runtime, write, context, true, Chooser({})));
    EXPECT_EQ(chooser_calls, 1);
    EXPECT_TRUE(project_path.empty());
    EXPECT_TRUE(changed);
    EXPECT_EQ(notice, "旧提示");
    EXPECT_TRUE(recent.empty());
    EXPECT_FALSE(fs::exists(settings_file));
}

TEST_F(SaveProjectActionTest, FailedSaveLeavesTheSaversMessageAndKeepsPathAndChangedFlag) {
    const fs::path existing = folder.path() / "line.hmi";
    ASSERT_TRUE(SaveProjectAction(runtime, write, context, false, Chooser(existing)));
    changed = true;

    // The parent folder does not exist, and the save is expected to fail rather than create it.
    const fs::path unwritable = folder.path() / "missing" / "line.hmi";
    EXPECT_FALSE(SaveProjectAction(runtime, write, context, true, Chooser(unwritable)));
    EXPECT_EQ(notice, "组态写入失败，原文件未改动");
    EXPECT_EQ(project_path, existing);
    EXPECT_TRUE(changed);
    EXPECT_EQ(recent, std::vector<fs::path>{existing});
}

TEST_F(SaveProjectActionTest, RefusedWithoutEngineerRoleOrInALockedRuntime) {
    LogInWithRole(runtime.access_session, 1);
    EXPECT_FALSE(SaveProjectAction(runtime, write, context, false, Chooser(folder.path() / "a.hmi")));
    EXPECT_EQ(notice, "保存工程需要工程师或管理员登录");
    EXPECT_TRUE(runtime.login_prompt_requested);

    // Role 2 may save, so the lock is now the sole reason to refuse. Giving the model a file shows
    // that a plain save to a known path is refused too, not just the dialog.
    LogInWithRole(runtime.access_session, 2);
    locked = true;
    model.SetProjectFile(folder.path() / "snapshot.hmi");
    EXPECT_FALSE(SaveProjectAction(runtime, write, context, false, Chooser(folder.path() / "a.hmi")));
    EXPECT_EQ(notice, "生产运行已锁定，不能保存工程。");
    EXPECT_EQ(chooser_calls, 0);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(SaveProjectActionTest, GuardYesWithACancelledSaveDialogStopsTheCaller) {
    bool asked = false;
    const auto ask = [&] {
        asked = true;
        return UnsavedChangesAnswer::yes;
    };
    // Yes followed by a cancelled dialog counts as not saved, so the caller must not go on and
    // lose the changes.
    EXPECT_FALSE(ConfirmSaveChanges(runtime, write, context, ask, Chooser({})));
    EXPECT_TRUE(asked);
    EXPECT_EQ(chooser_calls, 1);
    EXPECT_TRUE(changed);

    const fs::path target = folder.path() / "line.hmi";
    EXPECT_TRUE(ConfirmSaveChanges(runtime, write, context, ask, Chooser(target)));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(fs::is_regular_file(target));

    asked = false;
    // The save before this cleared the changed flag, so neither the question nor the cancelling
    // chooser is reached.
    EXPECT_TRUE(ConfirmSaveChanges(runtime, write, context, ask, Chooser({})));
    EXPECT_FALSE(asked) << "a clean project shows no question";
}

// A copy kept in the data folder and opened through the opener is no file to save into: a save
// asks where, as for a new project, leaves the copy as it was when cancelled, and once saved
// elsewhere saves to that file as usual.
TEST_F(SaveProjectActionTest, ACopyOpenedFromTheDataFolderIsSavedWhereTheUserChooses) {
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.NewProject();
    const ProjectWriter write_hmi = [&hmi](const fs::path& target, std::string& error, const HmiBackupPolicy& policy) {
        return hmi.SaveProject(target, error, policy);
    };
    ASSERT_TRUE(KeepUnsavedCopy(write_hmi, data_folder, folder.path() / "line.hmi", "测试"));
    // The folder holds this one copy, so the first entry is the right one.
    const fs::path copy = fs::directory_iterator(data_folder / "unsaved-projects")->path();
    std::string message;
    ASSERT_TRUE(OpenProjectFile(hmi, copy, message)) << message;
    const fs::file_time_type kept = fs::last_write_time(copy);
    // Built after the opening, with the path of the opened copy; the changed flag is still true
    // from the fixture.
    ProjectSaveContext opened{hmi.ProjectFile(), changed, notice, locked, backup, recent, settings_file, data_folder};

    EXPECT_FALSE(SaveProjectAction(*hmi.runtime_state, write_hmi, opened, false, Chooser({})));
    EXPECT_EQ(chooser_calls, 1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(fs::last_write_time(copy), kept);
    EXPECT_TRUE(recent.empty());

    const fs::path target = folder.path() / "line.hmi";
    ASSERT_TRUE(SaveProjectAction(*hmi.runtime_state, write_hmi, opened, false, Chooser(target)));
    EXPECT_EQ(chooser_calls, 2);
    EXPECT_TRUE(fs::equivalent(hmi.ProjectFile(), target));
    EXPECT_FALSE(changed);

    changed = true;
    // The cancelling chooser proves the save went straight to line.hmi: had it asked, the result
    // would be false.
    ASSERT_TRUE(SaveProjectAction(*hmi.runtime_state, write_hmi, opened, false, Chooser({})));
    EXPECT_EQ(chooser_calls, 2) << "saved elsewhere, the project has a file of its own";
    EXPECT_EQ(fs::last_write_time(copy), kept);
}

}  // namespace

// Only a file within the data folder's "unsaved-projects", however its path is spelt, is a copy.
TEST(UnsavedCopyTest, OnlyFilesWithinTheDataFoldersUnsavedProjectsAreCopies) {
    TempFolder root;
    const std::filesystem::path data = root.path() / "data";
    std::filesystem::create_directories(data / "unsaved-projects" / "older");
    std::filesystem::create_directories(data / "config");
    std::filesystem::create_symlink(data, root.path() / "data-link");
    // Just the folders are created, so the answer cannot depend on the file being there. The
    // dotted and linked spellings must resolve to the real folder, the folder itself does not
    // count, and unsaved-projects-old shares the beginning of the name, which a plain text
    // comparison would take for a match.
    const struct {
        std::filesystem::path file;
        bool copy;
    } cases[] = {
        {data / "unsaved-projects" / "line-未保存-20261214-101010.hmi", true},
        {data / "unsaved-projects" / "older" / "line.hmi", true},
        {data / "config" / ".." / "unsaved-projects" / "line.hmi", true},
        {root.path() / "data-link" / "unsaved-projects" / "line.hmi", true},
        {data / "unsaved-projects", false},
        {data / "unsaved-projects-old" / "line.hmi", false},
        {data / "line.hmi", false},
        {root.path() / "line.hmi", false},
        {{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUnsavedCopy(data, c.file), c.copy) << c.file;
}

// Copies kept at the same second, of a project or of one never saved, each get a file of their
// own in the data folder; a copy that cannot be written says so and leaves the project alone.
TEST(UnsavedCopyTest, EachCopyGetsAFileOfItsOwnAndAFailureIsTold) {
    TempFolder data;
    TempFolder projects;
    const std::filesystem::path project = projects.path() / "灌装线.hmi";
    std::vector<std::filesystem::path> written;
    const ProjectWriter write = [&](const std::filesystem::path& target, std::string&, const HmiBackupPolicy& backup) {
        EXPECT_FALSE(backup.enabled);
        // Leaves a real file behind, so that a later copy made within the same second can find the
        // name taken.
        std::ofstream(target) << "{}";
        written.push_back(target);
        return true;
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(KeepUnsavedCopy(write, data.path(), project, "测试"));
    // An empty path stands for a project never saved; its copy is named 未命名.
    ASSERT_TRUE(KeepUnsavedCopy(write, data.path(), {}, "测试"));
    ASSERT_EQ(written.size(), 4u);
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].parent_path(), data.path() / "unsaved-projects");
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(written[i], written[j]);
    }
    // rfind with position 0 matches just at the start, so this tests the prefix and leaves the
    // rest of the name open.
    EXPECT_EQ(written[0].filename().string().rfind("灌装线-未保存-", 0), 0u) << written[0];
    EXPECT_EQ(written[3].filename().string().rfind("未命名-未保存-", 0), 0u) << written[3];
    EXPECT_FALSE(std::filesystem::exists(project));

    const ProjectWriter refuse = [](const std::filesystem::path&, std::string& error, const HmiBackupPolicy&) {
        error = "磁盘已满";
        return false;
    };
    // The failed write has to come back as false, so the caller knows there is no copy to rely on.
    EXPECT_FALSE(KeepUnsavedCopy(refuse, data.path(), project, "测试"));
}
