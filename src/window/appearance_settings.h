#pragma once

#include <cstdint>
#include <filesystem>

// The one process-wide appearance of the workbench and its file "hmi_appearance.ini" in the
// folder "config" of the data folder, as every other choice of the user. GUI thread only.

struct HmiAppearanceSettings {
    int preset = 0;                          // 0 light grey-blue, 1 dark grey, 2 night
    bool custom = false;                     // the custom background replaces the preset's
    std::uint32_t background = 0xFFF6F1EDu;  // packed, red in the low byte, alpha always 0xFF
    float scale = 1.0f;                      // GUI scale, 0.85 to 1.25
};

HmiAppearanceSettings& AppearanceSettings();

// The first call of the process remembers the file's path and reads it; later calls do nothing.
void LoadAppearanceSettings(const std::filesystem::path& data_folder);

// The four keys of a file: a missing file or key gives its default (the background's default is
// current's), an out-of-range value is clamped.
HmiAppearanceSettings ReadAppearanceFile(const std::filesystem::path& file, const HmiAppearanceSettings& current);

// Writes "Preset", "Custom", "Background" and "Scale" in this order, stopping at the first
// failure. False when the settings were never loaded or the folder cannot be created.
bool SaveAppearanceSettings();

// One key of the section "Appearance" as decimal text; false when the write failed.
bool WriteAppearanceInt(const char* key, int value);

// A command-line theme switch for this run only: it is not saved unless the user changes the
// appearance afterwards.
void OverrideAppearancePreset(int preset);

// The user changed the appearance: the next call of SaveChangedAppearance writes the file.
void MarkAppearanceChanged();

enum class AppearanceSaveOutcome {
    nothing_pending,
    saved,
    failed,
};

// Writes a pending change once. A failed write is reported once (a WARN line "HMI-Appearance")
// and not tried again until the user changes the appearance anew (no retry every frame against
// a read-only folder); the change stays pending for the save at exit.
AppearanceSaveOutcome SaveChangedAppearance();

// A change is pending (not written yet).
bool AppearanceChangePending();

// The last write of the pending change failed; the appearance window says so while it is open.
bool AppearanceSaveFailed();

// The file the appearance is read from and saved to; empty before LoadAppearanceSettings.
const std::filesystem::path& AppearanceFilePath();

// At shutdown: a pending change is written once more; the outcome is not reported.
void SaveAppearanceAtExit();

// Open flag of the window "外观与主题".
bool& AppearanceWindowOpen();
