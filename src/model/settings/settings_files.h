#pragma once

#include <filesystem>

// Where the two settings files of the data folder lie.
std::filesystem::path SettingsFilePath(const std::filesystem::path& data_root);         // hmi_settings.ini
std::filesystem::path RuntimeSettingsFilePath(const std::filesystem::path& data_root);  // hmi_runtime.ini

// Buffer sizes (in characters) with which text keys are read.
inline constexpr std::size_t kProjectPathBufferChars = 0x8000;
inline constexpr std::size_t kSerialPortBufferChars = 64;
