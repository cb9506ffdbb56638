#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "history/alarm_history_records.h"

// The "报警记录" window's own state: filters as typed, the filter and cursors of the shown
// database page, and the query and export in flight. It survives closing the window.
struct HmiAlarmHistoryPageState {
    static constexpr int kSessionSource = 0;
    static constexpr int kDatabaseSource = 1;

    int source = kDatabaseSource;
    char from_text[11] = {};
    char to_text[11] = {};
    std::string text_filter;
    int rule_filter = 0;
    int event_filter = 0;
    hmi::AlarmHistoryQuery applied;
    std::vector<std::int64_t> cursors{0};
    bool refresh = true;
    hmi::AlarmHistoryPage page;
    std::future<hmi::AlarmHistoryPage> query;
    std::filesystem::path database;
    std::future<std::string> export_result;
    std::string export_status;
    std::string logged_error;
    bool sized = false;
};
