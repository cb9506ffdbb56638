/*
 * Loads the workbench preferences from two sections of the settings file and writes them back one
 * section at a time. Reading brings numbers into range; writing stores them as given. Both writers
 * pass their result through the shared failure report, so a failed write is logged there and also
 * returned to the caller.
 */
#include "model/settings/workbench_settings.h"

#include "model/settings/settings_write_report.h"
#include "platform/ini_store.h"

#include <algorithm>
#include <string>

HmiWorkbenchSettings ReadWorkbenchSettings(const std::filesystem::path& settings_file) {
    using hmi::platform::ReadIniInt;
    const HmiWorkbenchSettings defaults;
    HmiWorkbenchSettings settings;
    // Any non-zero number counts as on; an absent key reads as 1, which matches the struct's
    // default and must be changed together with it.
    settings.auto_save = ReadIniInt(settings_file, "Project", "AutoSave", 1) != 0;
    // A hand-edited 0 becomes 1 and 500 becomes 120, so users of the setting never see a zero
    // interval.
    settings.auto_save_minutes =
        std::clamp(ReadIniInt(settings_file, "Project", "AutoSaveMinutes", defaults.auto_save_minutes), 1, 120);
    settings.versioned_backups = ReadIniInt(settings_file, "Project", "VersionedBackups", 1) != 0;
    settings.version_retention =
        std::clamp(ReadIniInt(settings_file, "Project", "VersionRetention", defaults.version_retention), 1, 50);
    settings.editor_layout_preset =
        std::clamp(ReadIniInt(settings_file, "Workbench", "EditorLayoutPreset", defaults.editor_layout_preset), 0, 3);
    return settings;
}

bool WriteProjectSettings(const std::filesystem::path& settings_file, const HmiWorkbenchSettings& settings) {
    const bool written =
        hmi::platform::WriteIniStrings(settings_file, "Project",
                                       {{"AutoSave", settings.auto_save ? "1" : "0"},
                                        {"AutoSaveMinutes", std::to_string(settings.auto_save_minutes)},
                                        {"VersionedBackups", settings.versioned_backups ? "1" : "0"},
                                        {"VersionRetention", std::to_string(settings.version_retention)}});
    // Hands back the same result it was given, after updating the failure flag that
    // SettingsWriteFailed reads.
    return ReportSettingsWrite(written, settings_file);
}

bool WriteEditorLayoutPreset(const std::filesystem::path& settings_file, int preset) {
    return ReportSettingsWrite(hmi::platform::WriteIniInteger(settings_file, "Workbench", "EditorLayoutPreset", preset),
                               settings_file);
}
