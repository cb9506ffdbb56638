#pragma once

#include <filesystem>

// Workbench preferences of "hmi_settings.ini", read once at start-up.
struct HmiWorkbenchSettings {
    bool auto_save = true;
    int auto_save_minutes = 10;   // idle minutes, 1..120
    bool versioned_backups = true;
    int version_retention = 10;   // backups kept per project, 1..50
    int editor_layout_preset = 0; // 0 standard, 1 parameters first, 2 wide canvas, 3 custom
};

HmiWorkbenchSettings ReadWorkbenchSettings(const std::filesystem::path& settings_file);

// The four [Project] keys, always written together.
void WriteProjectSettings(const std::filesystem::path& settings_file,
                          const HmiWorkbenchSettings& settings);
void WriteEditorLayoutPreset(const std::filesystem::path& settings_file, int preset);
