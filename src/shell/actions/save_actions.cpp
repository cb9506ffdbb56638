/*
 * Saves the project and settles unsaved changes before the project goes. ConfirmSaveChanges joins
 * the two: a yes to the question runs SaveProjectAction as a plain save. A missing role, a locked
 * runtime, a cancelled file choice or a failed write therefore each return false, and the caller
 * must not go on.
 */
#include <filesystem>
#include <string>

#include "model/settings/recent_projects.h"
#include "runtime/runtime_state.h"
#include "shell/actions/login_prompt.h"
#include "shell/actions/save_actions.h"
#include "shell/actions/unsaved_copy.h"

// An empty result means the project has no file of its own yet, which makes a plain save ask for
// one.
std::filesystem::path OwnSaveFile(const std::filesystem::path& project_path, const std::filesystem::path& data_folder) {
    return IsUnsavedCopy(data_folder, project_path) ? std::filesystem::path() : project_path;
}

bool SaveProjectAction(hmi::RuntimeState& runtime, const ProjectWriter& write, ProjectSaveContext& context,
                       bool save_as, const ProjectSaveFileChooser& choose_save_file) {
    // Tested before the lock, so without the role even a locked runtime asks for a login first.
    if (!runtime.access_session.HasRole(kHmiRoleEngineer)) {
        context.notice = "保存工程需要工程师或管理员登录";
        OpenLoginPrompt(runtime);
        return false;
    }
    // A locked runtime runs a verified snapshot and carries the local port override in memory:
    // writing it back would change the snapshot behind the launcher's check.
    if (context.locked) {
        context.notice = "生产运行已锁定，不能保存工程。";
        return false;
    }

    std::filesystem::path target = OwnSaveFile(context.project_path, context.data_folder);
    if (save_as || target.empty()) {
        // An unset chooser counts as a cancelled one; both end the save without a new notice.
        target = choose_save_file ? choose_save_file() : std::filesystem::path();
        if (target.empty()) return false;
    }

    // After a failed write, `changed` stays set and the recent list is untouched, so the edits
    // still count as unsaved.
    if (!write(target, context.notice, context.backup)) return false;

    context.changed = false;
    RememberRecentProject(context.recent, context.settings_file, target);
    return true;
}

bool DecideUnsavedChanges(bool changed, const std::function<UnsavedChangesAnswer()>& ask,
                          const std::function<bool()>& save) {
    if (!changed) return true;
    switch (ask()) {
    case UnsavedChangesAnswer::yes: return save();
    case UnsavedChangesAnswer::no: return true;
    case UnsavedChangesAnswer::cancel: return false;
    }
    // Reached only by a value outside the enum, which counts as cancel.
    return false;
}

bool ConfirmSaveChanges(hmi::RuntimeState& runtime, const ProjectWriter& write, ProjectSaveContext& context,
                        const std::function<UnsavedChangesAnswer()>& ask,
                        const ProjectSaveFileChooser& choose_save_file) {
    return DecideUnsavedChanges(context.changed, ask,
                                [&] { return SaveProjectAction(runtime, write, context, false, choose_save_file); });
}
