#include "shell/entry/project_switch.h"

#include "model/settings/recent_projects.h"

ProjectSwitchOutcome ApplyProjectSwitchRequest(const HmiProjectSwitchRequest& request,
                                               const std::filesystem::path& current_project, ShellSwitchState& shell,
                                               const ProjectSwitchSteps& steps) {
    if (!steps.has_engineer_role()) {
        shell.notice = kSwitchNeedsEngineerNotice;
        steps.open_login_prompt();
        return ProjectSwitchOutcome::kLoginRequired;
    }
    // The open project is at stake only when another one replaces it or the mode changes; a
    // second start without a project (or with this one) just brings the window forward.
    const bool replaces = !request.path.empty() && !IsSameProjectPath(request.path, current_project);
    const bool mode_changes = request.editor != shell.editor || request.locked != shell.locked;
    if ((replaces || mode_changes) && !steps.confirm_save_changes()) return ProjectSwitchOutcome::kKeptByGuard;

    shell.running = false;
    steps.stop_communication();

    if (replaces) {
        if (!steps.open_project(request.path, shell.notice)) return ProjectSwitchOutcome::kOpenFailed;
        shell.changed = false;
        steps.remember_recent_project(request.path);
    }
    shell.editor = request.editor;
    shell.locked = request.locked;
    shell.auto_start_pending = request.auto_start;
    return ProjectSwitchOutcome::kSwitched;
}
