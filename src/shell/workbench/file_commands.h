#pragma once

#include <filesystem>
#include <functional>
#include <string>

class RuntimeHmi;
struct WorkbenchShell;

// Who may use the menu's and the command bar's commands: file commands need the engineer role
// outside a locked runtime, edit commands also the editor view.
struct FileCommandRules {
    bool file;
    bool edit;
};
FileCommandRules CurrentFileCommandRules(const RuntimeHmi& hmi, const WorkbenchShell& shell);

// Stops a run and opens `project`; once it is open it is the current, unchanged project and
// heads the recent list. A refusal is left in the shell's notice by `open_project`. True once open.
bool OpenAsCurrentProject(WorkbenchShell& shell, const std::function<void(bool stop_vision)>& stop_run,
                          const std::function<bool(const std::filesystem::path&, std::string&)>& open_project,
                          const std::filesystem::path& project);
