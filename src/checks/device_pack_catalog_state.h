#pragma once

#include <string>

// State of the device-pack catalogue window and its offline address trial.
struct HmiDevicePackCatalogState {
    bool open = false;
    int selected_pack = -1;
    std::string search;
    std::string trial_address;
    int trial_value_type = 2;
    bool simulated_write = false;
    std::string trial_result;
};
