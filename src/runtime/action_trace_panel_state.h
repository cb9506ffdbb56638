#pragma once

#include <string>

// The "动作追踪" panel's own state.
struct HmiActionTracePanelState {
    int level_filter = 0;
    std::string message;
};
