/*
 * Decides which commands are enabled and swaps the current project, working on the shell's state
 * through callbacks for stopping and loading.
 */
#include "shell/workbench/file_commands.h"

#include "app/runtime_hmi.h"
#include "model/settings/recent_projects.h"
#include "shell/workbench/workbench_shell.h"

FileCommandRules CurrentFileCommandRules(const RuntimeHmi& hmi, const WorkbenchShell& shell) {
    const bool file = hmi.HasEngineerRole() && !shell.mode.locked;
    // edit contains file, so whoever may edit may also use the file commands.
    return {file, file && shell.mode.editor};
}

bool OpenAsCurrentProject(WorkbenchShell& shell, const std::function<void(bool stop_vision)>& stop_run,
                          const std::function<bool(const std::filesystem::path&, std::string&)>& open_project,
                          const std::filesystem::path& project) {
    // The run stops before the load is tried, so a refused project leaves communication stopped.
    // The changed flag and the recent list are then left as they were.
    stop_run(false);
    if (!open_project(project, shell.mode.notice)) return false;
    shell.mode.changed = false;
    RememberRecentProject(shell.recent, shell.settings_file, project);
    return true;
}
