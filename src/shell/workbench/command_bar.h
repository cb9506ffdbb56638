#pragma once

#include <filesystem>
#include <functional>
#include <string>

class GraphicsDevice;
class RuntimeHmi;
struct WorkbenchShell;

// What the command bar acts through; the frame loop supplies the shell's own actions.
struct CommandBarContext {
    RuntimeHmi& hmi;
    WorkbenchShell& shell;
    GraphicsDevice& device;
    std::function<bool(bool save_as)> save_project;
    std::function<bool()> confirm_save_changes;  // the unsaved-changes guard
    // Asks for the project to be opened before the next frame (the guard has let it go).
    std::function<void(const std::filesystem::path& project)> request_open;
    std::function<void(bool stop_vision)> stop_run;
    std::function<void()> open_new_project_wizard;  // empty: the button stays disabled
};

// The fixed bar below the menu: file and edit commands as icon buttons, the name of the view
// and the switch between the editor and the runtime view (a locked runtime shows its lock).
// Its height, 52 pixels times the appearance scale, is what the workspace leaves free above it.
void DrawCommandBar(const CommandBarContext& context);
