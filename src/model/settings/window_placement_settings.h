#pragma once

#include <filesystem>
#include <string>

// The main window's normal rectangle and maximised state as saved for one mode.
struct HmiWindowPlacement {
    int x = 80;
    int y = 60;
    int width = 1440;  // read clamped to 720..7680
    int height = 920;  // read clamped to 480..4320
    bool maximized = false;
};

// "EditorWindow" in editor mode, "RuntimeWindow" in runtime and locked runtime.
std::string WindowPlacementSection(bool editor);

HmiWindowPlacement ReadWindowPlacement(const std::filesystem::path& settings_file, bool editor);
