#include "model/settings/workbench_settings.h"

#include "platform/ini_store.h"

#include <algorithm>

HmiWorkbenchSettings ReadWorkbenchSettings(const std::filesystem::path& settings_file)
{
    using hmi::platform::ReadIniInt;
    const HmiWorkbenchSettings defaults;
    HmiWorkbenchSettings settings;
    settings.auto_save = ReadIniInt(settings_file, "Project", "AutoSave", 1) != 0;
    settings.auto_save_minutes = std::clamp(
        ReadIniInt(settings_file, "Project", "AutoSaveMinutes", defaults.auto_save_minutes), 1, 120);
    settings.versioned_backups = ReadIniInt(settings_file, "Project", "VersionedBackups", 1) != 0;
    settings.version_retention = std::clamp(
        ReadIniInt(settings_file, "Project", "VersionRetention", defaults.version_retention), 1, 50);
    settings.editor_layout_preset = std::clamp(
        ReadIniInt(settings_file, "Workbench", "EditorLayoutPreset", defaults.editor_layout_preset),
        0, 3);
    return settings;
}

void WriteProjectSettings(const std::filesystem::path& settings_file,
                          const HmiWorkbenchSettings& settings)
{
    using hmi::platform::WriteIniInteger;
    WriteIniInteger(settings_file, "Project", "AutoSave", settings.auto_save ? 1 : 0);
    WriteIniInteger(settings_file, "Project", "AutoSaveMinutes", settings.auto_save_minutes);
    WriteIniInteger(settings_file, "Project", "VersionedBackups", settings.versioned_backups ? 1 : 0);
    WriteIniInteger(settings_file, "Project", "VersionRetention", settings.version_retention);
}

void WriteEditorLayoutPreset(const std::filesystem::path& settings_file, int preset)
{
    hmi::platform::WriteIniInteger(settings_file, "Workbench", "EditorLayoutPreset", preset);
}
