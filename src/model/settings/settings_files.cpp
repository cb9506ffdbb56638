/*
 * Builds the paths of the settings files below a data root and lists the ".ini" files that are
 * passed over. The list comes from one held folder, which is used for the names, for the folder's
 * own check and for the check of each entry.
 */
#include "model/settings/settings_files.h"

#include <algorithm>

#include "platform/held_folder.h"
#include "platform/own_settings_file.h"

std::filesystem::path SettingsFilePath(const std::filesystem::path& data_root) {
    return data_root / "config" / "hmi_settings.ini";
}

std::filesystem::path RuntimeSettingsFilePath(const std::filesystem::path& data_root) {
    return data_root / "config" / "hmi_runtime.ini";
}

std::vector<std::string> IgnoredSettingsFiles(const std::filesystem::path& data_root) {
    const std::filesystem::path config = data_root / "config";
    const hmi::platform::HeldFolder folder = hmi::platform::HeldFolder::Open(config);
    std::vector<std::string> names;
    // A config folder that is absent or cannot be listed yields no lines at all, not an error.
    if (!folder.IsOpen() || !folder.ListNames(names)) return {};
    std::sort(names.begin(), names.end());
    std::vector<std::string> lines;
    const std::string folder_problem = hmi::platform::SettingsFolderProblem(folder);
    for (const std::string& name : names) {
        if (!name.ends_with(".ini")) continue;
        std::string problem = hmi::platform::SettingsEntryProblem(folder, name);
        // A file's own problem is the more exact one and wins; a problem of the folder is reported
        // for each remaining ".ini" file in it.
        if (problem.empty()) problem = folder_problem;
        if (!problem.empty()) lines.push_back("设置文件 " + (config / name).string() + " " + problem + "，已忽略");
    }
    return lines;
}
