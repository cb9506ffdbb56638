/*
 * Keeps a saved window position reachable on the monitors now present, and writes the position
 * back to the settings file.
 */
#include "shell/workbench/window_placement.h"

#include <GLFW/glfw3.h>

#include "model/settings/write_ini_int.h"

namespace {

// Strict comparisons: touching edges do not count. A window at x 1920 misses a monitor spanning 0
// to 1920, while one at 1919 meets it by a pixel.
bool Intersects(const HmiWindowPlacement& window, const MonitorArea& monitor) {
    return window.x < monitor.x + monitor.width && monitor.x < window.x + window.width &&
           window.y < monitor.y + monitor.height && monitor.y < window.y + window.height;
}

}  // namespace

HmiWindowPlacement PlaceOnMonitors(HmiWindowPlacement placement, const std::vector<MonitorArea>& monitors) {
    for (const MonitorArea& monitor : monitors) {
        if (Intersects(placement, monitor)) return placement;
    }
    // Also reached with an empty monitor list, so the position then falls back to the default as
    // well.
    const HmiWindowPlacement defaults;
    placement.x = defaults.x;
    placement.y = defaults.y;
    return placement;
}

std::vector<MonitorArea> DisplayMonitors() {
    std::vector<MonitorArea> areas;
    int count = 0;
    // The array belongs to GLFW and must not be freed; count stays 0 on failure, which gives an
    // empty result.
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int index = 0; index < count; ++index) {
        MonitorArea area;
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[index]);
        // A monitor whose mode cannot be read has no known size and is left out.
        if (mode == nullptr) continue;
        glfwGetMonitorPos(monitors[index], &area.x, &area.y);
        area.width = mode->width;
        area.height = mode->height;
        areas.push_back(area);
    }
    return areas;
}

void WriteWindowPlacement(const std::filesystem::path& settings_file, bool editor, const WindowRect& normal,
                          bool maximized) {
    const WriteIniInt write{WindowPlacementSection(editor), settings_file};
    write("X", normal.x);
    write("Y", normal.y);
    write("Width", normal.width);
    write("Height", normal.height);
    write("Maximized", maximized ? 1 : 0);
}
