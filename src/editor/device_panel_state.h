#pragma once

#include <string>
#include <vector>

// Edit state of the device window and its OPC UA node browser.
struct HmiDevicePanelState {
    int browse_device = -1;
    std::string browse_start_node = "i=85";
    std::vector<std::string> browse_results;
    std::string browse_status;
    int password_device = -1;
    std::string password_entry;

    // Back to the state of a fresh window, as a new project does.
    void Reset() { *this = HmiDevicePanelState(); }
};
