#pragma once

#include <future>
#include <string>

#include "history/action_history_records.h"

// The "动作追踪" panel's own state, the persistent audit section included.
struct HmiActionTracePanelState {
    int level_filter = 0;
    std::string message;

    bool history_visible = false;
    bool history_requested = true;
    char from[11] = {};
    char to[11] = {};
    int history_level = 0;
    std::string history_text;
    std::future<hmi::ActionHistoryPage> query;
    hmi::ActionHistoryPage page;
    std::future<std::string> history_export;
    std::string export_message;

    // A project was opened: its history is shown afresh when the section is opened again.
    void ForgetHistory() {
        history_visible = false;
        history_requested = true;
        query = {};
        page = {};
    }
};
