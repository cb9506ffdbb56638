/*
 * Carries out a project hand-over as a fixed sequence of checks and steps supplied by the caller.
 * Refusals come before anything is stopped, and the mode flags are written last, so each early
 * return leaves the earlier mode in place.
 */
#include "shell/entry/project_switch.h"

#include "model/settings/recent_projects.h"

ProjectSwitchOutcome ApplyProjectSwitchRequest(const HmiProjectSwitchRequest& request,
                                               const std::filesystem::path& current_project, ShellSwitchState& shell,
                                               const ProjectSwitchSteps& steps) {
    // An empty path means no project was named, so it never counts as the same one. Auto start is
    // left out of the mode comparison: repeating the open project in its present mode arms
    // nothing.
    const bool same_project = !request.path.empty() && IsSameProjectPath(request.path, current_project);
    const bool mode_changes = request.editor != shell.editor || request.locked != shell.locked;
    // Nothing to switch: the window comes forward and says so, and communication runs on.
    if (same_project && !mode_changes) {
        shell.notice = kAlreadyOpenNotice + request.path.string();
        return ProjectSwitchOutcome::kAlreadyOpen;
    }
    if (!steps.has_engineer_role()) {
        shell.notice = kSwitchNeedsEngineerNotice;
        steps.open_login_prompt();
        return ProjectSwitchOutcome::kLoginRequired;
    }
    // The open project is at stake only when another one replaces it or the mode changes.
    const bool replaces = !request.path.empty() && !same_project;
    // The role was checked before this, so a user without it is never asked about saving. Stopping
    // communication comes after, so a Cancel here leaves it running.
    if ((replaces || mode_changes) && !steps.confirm_save_changes()) return ProjectSwitchOutcome::kKeptByGuard;

    shell.running = false;
    steps.stop_communication();

    if (replaces) {
        if (!steps.open_project(request.path, shell.notice)) return ProjectSwitchOutcome::kOpenFailed;
        // Cleared only for a newly opened project; a change of mode alone keeps the flag, as the
        // same project stays open.
        shell.changed = false;
        steps.remember_recent_project(request.path);
    }
    shell.editor = request.editor;
    shell.locked = request.locked;
    // Also overwritten with false, so an auto start still pending from earlier does not outlive
    // this switch.
    shell.auto_start_pending = request.auto_start;
    return ProjectSwitchOutcome::kSwitched;
}

void AddNoticeLine(std::string& notice, const std::string& line) {
    if (!notice.empty()) notice += '\n';
    notice += line;
}
