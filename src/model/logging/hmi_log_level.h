#pragma once

#include <string_view>

// Levels of log lines; calls and queue items carry them as int.
enum class HmiLogLevel : int {
    Info = 0,
    Warn = 1,
    Error = 2,
    Perf = 3,
};

// The level's text in a line; any value outside the table reads "INFO".
std::string_view LogLevelText(int level);

// INFO and PERF lines give way to other lines when the writer queue is full.
bool IsDroppableLogLevel(int level);
