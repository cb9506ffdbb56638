#pragma once

#include <filesystem>
#include <functional>

#include "model/settings/workbench_settings.h"
#include "model/storage/backup_policy.h"

// The window "工作台设置". The frame loop draws it every frame (after the auto-save step) while
// `open` is set; it draws nothing without the engineer role. A layout pick is handed back so the
// frame loop changes the editor layout right after it.

struct WorkbenchSettingsWindowContext {
    bool& open;
    bool engineer;     // the session has the engineer role
    bool editor_view;  // the layout choices apply to the editor view only
    HmiWorkbenchSettings& settings;
    HmiBackupPolicy& backup;                     // what the next save uses; kept equal to the settings
    const std::filesystem::path& settings_file;  // "hmi_settings.ini"
    const std::filesystem::path& project_path;   // empty for a project never saved
    // Opens a folder in the desktop's file manager; false when it could not be opened.
    std::function<bool(const std::filesystem::path& folder)> open_folder;
};

// The layout preset picked in this frame (written to [Workbench] EditorLayoutPreset already),
// or -1. For 0 to 2 the frame loop rebuilds that layout; 3 keeps the user's own.
struct WorkbenchSettingsOutcome {
    int picked_layout_preset = -1;
};

// After an edit of the four [Project] controls: clamps the numbers (idle minutes 1..120,
// versions kept 1..50), hands the backup policy to the next save and writes all four keys.
void StoreProjectSettings(const WorkbenchSettingsWindowContext& context);

// "打开工程历史": the project's ".history" folder, created when missing, then opened. Nothing is
// opened when the folder cannot be created.
bool OpenProjectHistoryFolder(const std::filesystem::path& project_path,
                              const std::function<bool(const std::filesystem::path&)>& open_folder);

WorkbenchSettingsOutcome DrawWorkbenchSettingsWindow(const WorkbenchSettingsWindowContext& context);
