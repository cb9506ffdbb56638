#pragma once

#include <filesystem>

// One project hand-over from a second process of the same mode.
struct HmiProjectSwitchRequest {
    bool editor = false;         // the sender was started in editor mode (letter "E")
    bool locked = false;         // the sender was started as a locked runtime (letters "L" and "A")
    bool auto_start = false;     // the sender was started as a locked runtime with --auto-start ("A")
    std::filesystem::path path;  // the project to open; empty when the sender got none
};
