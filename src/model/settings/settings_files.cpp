#include "model/settings/settings_files.h"

std::filesystem::path SettingsFilePath(const std::filesystem::path& data_root) {
    return data_root / "config" / "hmi_settings.ini";
}

std::filesystem::path RuntimeSettingsFilePath(const std::filesystem::path& data_root) {
    return data_root / "config" / "hmi_runtime.ini";
}
