/*
 * Keeps the appearance settings in memory and mirrors them in an ini file. LoadAppearanceSettings
 * must run first, since it sets the path that saving needs. Changes are then announced with
 * MarkAppearanceChanged and written by SaveChangedAppearance, which tries once per change;
 * SaveAppearanceAtExit makes the last attempt. All functions share one settings object and one
 * file state, with no locking.
 */
#include "window/appearance_settings.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "model/logging/hmi_logger.h"
#include "platform/ini_store.h"

namespace {

constexpr const char* kSection = "Appearance";
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;

// The path stays empty until the first load. SaveChangedAppearance writes only while a change is
// pending and not yet attempted.
struct AppearanceFileState {
    std::filesystem::path ini_path;
    bool loaded = false;
    bool change_pending = false;
    bool save_attempted = false;  // the pending change was written once already, and failed
    bool save_failed = false;
    bool window_open = false;
};

AppearanceFileState& FileState() {
    static AppearanceFileState state;
    return state;
}

}  // namespace

HmiAppearanceSettings& AppearanceSettings() {
    static HmiAppearanceSettings settings;
    return settings;
}

HmiAppearanceSettings ReadAppearanceFile(const std::filesystem::path& file, const HmiAppearanceSettings& current) {
    using hmi::platform::ReadIniInt;
    HmiAppearanceSettings read = current;
    // Out-of-range numbers are pulled to the nearest preset, so 7 reads as 2.
    read.preset = std::clamp(ReadIniInt(file, kSection, "Preset", 0), 0, 2);
    read.custom = ReadIniInt(file, kSection, "Custom", 0) != 0;
    const int rgb = ReadIniInt(file, kSection, "Background", static_cast<int>(current.background & kRgbMask));
    // The file holds only the 24 colour bits: 0xFF102030 is stored as 1056816 and gets its opaque
    // alpha back here.
    read.background = (static_cast<std::uint32_t>(rgb) & kRgbMask) | kOpaque;
    // Stored in percent: 110 reads as 1.1, and 200 is limited to 1.25.
    read.scale = static_cast<float>(std::clamp(ReadIniInt(file, kSection, "Scale", 100), 85, 125)) / 100.0f;
    return read;
}

void LoadAppearanceSettings(const std::filesystem::path& data_folder) {
    AppearanceFileState& state = FileState();
    // Only the first call counts; a later one with another folder changes nothing.
    if (state.loaded) return;
    state.loaded = true;
    state.ini_path = data_folder / "config" / "hmi_appearance.ini";
    AppearanceSettings() = ReadAppearanceFile(state.ini_path, AppearanceSettings());
}

bool WriteAppearanceInt(const char* key, int value) {
    return hmi::platform::WriteIniInteger(FileState().ini_path, kSection, key, value);
}

bool SaveAppearanceSettings() {
    const AppearanceFileState& state = FileState();
    // Without a path nothing has been loaded yet, so there is no file to write.
    if (state.ini_path.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(state.ini_path.parent_path(), error);
    if (error) return false;
    const HmiAppearanceSettings& settings = AppearanceSettings();
    // Stops at the first failed key, so the file can then hold a mix of new and old values. The
    // scale is rounded, because a product just below 115 would otherwise be cut to 114.
    return WriteAppearanceInt("Preset", settings.preset) && WriteAppearanceInt("Custom", settings.custom ? 1 : 0) &&
           WriteAppearanceInt("Background", static_cast<int>(settings.background & kRgbMask)) &&
           WriteAppearanceInt("Scale", static_cast<int>(std::lround(settings.scale * 100.0f)));
}

// Does not mark a change, so the override alone is not written, but a save for another reason
// includes it.
void OverrideAppearancePreset(int preset) {
    AppearanceSettings().preset = preset;
    AppearanceSettings().custom = false;
}

void MarkAppearanceChanged() {
    AppearanceFileState& state = FileState();
    state.change_pending = true;
    // Gives a change that failed to save another try along with the new one.
    state.save_attempted = false;
}

AppearanceSaveOutcome SaveChangedAppearance() {
    AppearanceFileState& state = FileState();
    if (!state.change_pending || state.save_attempted) return AppearanceSaveOutcome::nothing_pending;
    // Set before writing, so a failure is not repeated, and logged again, at every call.
    state.save_attempted = true;
    if (SaveAppearanceSettings()) {
        state.change_pending = false;
        state.save_failed = false;
        return AppearanceSaveOutcome::saved;
    }
    state.save_failed = true;
    // The UTF-8 path comes as char8_t and is copied into a plain string for the log.
    const std::u8string path = state.ini_path.u8string();
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Appearance",
                                "appearance settings not saved: cannot write " + std::string(path.begin(), path.end()) +
                                    "; kept in memory, tried again at the next change and at exit");
    return AppearanceSaveOutcome::failed;
}

bool AppearanceChangePending() { return FileState().change_pending; }

bool AppearanceSaveFailed() { return FileState().save_failed; }

const std::filesystem::path& AppearanceFilePath() { return FileState().ini_path; }

void SaveAppearanceAtExit() {
    AppearanceFileState& state = FileState();
    // Ignores save_attempted on purpose: a change that failed before gets its last chance here.
    if (state.change_pending && SaveAppearanceSettings()) {
        state.change_pending = false;
        state.save_failed = false;
    }
}

// Returns a reference so that callers can open and close the window through it; the flag is not
// saved to the file.
bool& AppearanceWindowOpen() { return FileState().window_open; }
