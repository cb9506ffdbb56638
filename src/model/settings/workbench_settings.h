#pragma once

#include <filesystem>

// Workbench preferences of "hmi_settings.ini", read once at start-up.
struct HmiWorkbenchSettings {
    bool auto_save = true;
    int auto_save_minutes = 10;  // idle minutes, 1..120
    bool versioned_backups = true;
    int version_retention = 10;    // backups kept per project, 1..50
    int editor_layout_preset = 0;  // 0 standard, 1 parameters first, 2 wide canvas, 3 custom
};

HmiWorkbenchSettings ReadWorkbenchSettings(const std::filesystem::path& settings_file);

// The four [Project] keys, written together in one replacement of the file, and only when one of
// them changed. False when the file could not be written (reported once, see
// settings_write_report.h).
bool WriteProjectSettings(const std::filesystem::path& settings_file, const HmiWorkbenchSettings& settings);
bool WriteEditorLayoutPreset(const std::filesystem::path& settings_file, int preset);
