#pragma once

#include <filesystem>

// Failed writes of the workbench settings file, reported once: the first failure after a good
// write logs one WARN line under "HMI-Settings"; later failures stay quiet until a write succeeds
// again. The values stay in memory and are written at the next change.
// Returns `written`.
bool ReportSettingsWrite(bool written, const std::filesystem::path& settings_file);

// The last write of the settings file failed.
bool SettingsWriteFailed();
