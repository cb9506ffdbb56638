#pragma once

#include <string>

// The model code's log lines, written through the process-wide logger.
void LogModelInfo(const std::string& category, const std::string& message);
void LogModelWarn(const std::string& category, const std::string& message);
