/*
 * Compares raw ints with the enum's values.
 */
#include "model/logging/hmi_log_level.h"

std::string_view LogLevelText(int level) {
    switch (level) {
    case static_cast<int>(HmiLogLevel::Warn): return "WARN";
    case static_cast<int>(HmiLogLevel::Error): return "ERROR";
    case static_cast<int>(HmiLogLevel::Perf): return "PERF";
    default: return "INFO";
    }
}

// A value outside the enum reads "INFO" yet is not droppable.
bool IsDroppableLogLevel(int level) {
    return level == static_cast<int>(HmiLogLevel::Info) || level == static_cast<int>(HmiLogLevel::Perf);
}
