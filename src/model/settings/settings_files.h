#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Where the two settings files of the data folder lie.
std::filesystem::path SettingsFilePath(const std::filesystem::path& data_root);         // hmi_settings.ini
std::filesystem::path RuntimeSettingsFilePath(const std::filesystem::path& data_root);  // hmi_runtime.ini

// Buffer sizes (in characters) with which text keys are read.
inline constexpr std::size_t kProjectPathBufferChars = 0x8000;
inline constexpr std::size_t kSerialPortBufferChars = 64;

// What a start tells of each settings file of the data folder (the two above and the layouts) that
// is there but is not read, being no file of the user's own in a folder only the user can change:
// one line each, naming the file and why.
std::vector<std::string> IgnoredSettingsFiles(const std::filesystem::path& data_root);
