/*
 * Loads a window's saved rectangle and maximised state from the section of its mode, so editor and
 * runtime windows keep separate places. Absent keys fall back to the struct's own defaults.
 */
#include "model/settings/window_placement_settings.h"

#include "platform/ini_store.h"

#include <algorithm>

std::string WindowPlacementSection(bool editor) { return editor ? "EditorWindow" : "RuntimeWindow"; }

HmiWindowPlacement ReadWindowPlacement(const std::filesystem::path& settings_file, bool editor) {
    using hmi::platform::ReadIniInt;
    const std::string section = WindowPlacementSection(editor);
    const HmiWindowPlacement defaults;
    HmiWindowPlacement placement;
    placement.x = ReadIniInt(settings_file, section, "X", defaults.x);
    placement.y = ReadIniInt(settings_file, section, "Y", defaults.y);
    // A stored width of 100 becomes 720 and 9000 becomes 7680. X and Y are taken as stored,
    // negative values included.
    placement.width = std::clamp(ReadIniInt(settings_file, section, "Width", defaults.width), 720, 7680);
    placement.height = std::clamp(ReadIniInt(settings_file, section, "Height", defaults.height), 480, 4320);
    placement.maximized = ReadIniInt(settings_file, section, "Maximized", 0) != 0;
    return placement;
}
