#pragma once

#include <string>

// One value of a vision snapshot; value_kind 0 is numeric, 1 and 2 carry text.
struct HmiVisionValue {
    std::string key;
    std::string label;
    double value = 0.0;
    bool valid = false;
    bool writable = false;
    int value_kind = 0;
    std::string text;
};
