#pragma once

#include <filesystem>
#include <vector>

#include "model/settings/window_placement_settings.h"
#include "window/graphics_device.h"

// A monitor's area on the virtual desktop.
struct MonitorArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The saved placement, moved back to (80, 60) when its rectangle meets no monitor (one that was
// unplugged since); the size stays.
HmiWindowPlacement PlaceOnMonitors(HmiWindowPlacement placement, const std::vector<MonitorArea>& monitors);

// The monitors of the display; needs the windowing library started.
std::vector<MonitorArea> DisplayMonitors();

// Writes X, Y, Width, Height and Maximized of the start mode's section at exit.
void WriteWindowPlacement(const std::filesystem::path& settings_file, bool editor, const WindowRect& normal,
                          bool maximized);
