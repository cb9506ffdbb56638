#pragma once

#include <filesystem>
#include <functional>
#include <string>

class BackgroundJobSlot;
class GraphicsDevice;
class HmiImageCache;
class HmiVisionClient;
class RuntimeHmi;
struct WorkbenchShell;

// The open flags of the shell's own windows that the menu sets.
struct ShellWindowFlags {
    bool* help = nullptr;
    bool* new_project_wizard = nullptr;
    bool* about = nullptr;
    bool* workbench_settings = nullptr;
    bool* run_information = nullptr;
};

// What the main menu acts through; the frame loop supplies the shell's own actions.
struct MainMenuContext {
    RuntimeHmi& hmi;
    WorkbenchShell& shell;
    GraphicsDevice& device;
    HmiVisionClient& vision;
    HmiImageCache& branding;
    ShellWindowFlags windows;
    BackgroundJobSlot& jobs;  // the one background job: runtime folder, package export or import
    std::function<bool(bool save_as)> save_project;
    std::function<bool()> confirm_save_changes;  // the unsaved-changes guard
    // Asks for the project to be opened before the next frame (the guard has let it go).
    std::function<void(const std::filesystem::path& project)> request_open;
    std::function<void(bool stop_vision)> stop_run;
    std::function<void()> start_run;               // start check, then the run without vision flows
    std::function<void()> switch_runtime_project;  // the locked runtime's hand-over to the launcher
};

// The main menu bar at the top of the window: every command and panel of the workbench, the
// communication switch and the project's status. File items need the engineer role outside a
// locked runtime, edit items also the editor view. Commands of parts not in this build are shown
// disabled and say so when hovered.
void DrawMainMenu(const MainMenuContext& context);

// The project's name in the status text: the --project-name text in a locked runtime, else
// the file name with extension, else "未命名".
std::string ProjectDisplayName(const WorkbenchShell& shell, const std::filesystem::path& project_file);
