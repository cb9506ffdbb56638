#pragma once

#include <string>

#include "model/logging/hmi_logger.h"

// The component files' and library's lines in the log, all under one source name.
inline void LogComponent(HmiLogLevel level, const std::string& text) {
    HmiLogger::Instance().Write(level, "HMI-Component", text);
}
