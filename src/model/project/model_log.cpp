/*
 * Forwards model messages to the HmiLogger singleton, each function fixing the level, so callers
 * need not include the logger's header.
 */
#include "model/project/model_log.h"

#include "model/logging/hmi_logger.h"

void LogModelInfo(const std::string& category, const std::string& message) {
    HmiLogger::Instance().Write(static_cast<int>(HmiLogLevel::Info), category, message);
}

void LogModelWarn(const std::string& category, const std::string& message) {
    HmiLogger::Instance().Write(static_cast<int>(HmiLogLevel::Warn), category, message);
}
