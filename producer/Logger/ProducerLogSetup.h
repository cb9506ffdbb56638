// The library's own logger configuration, made at initialisation until one start has succeeded.
#pragma once

#include <cstdint>

// Configures and starts the logger with the library's names; false leaves the library without a log.
bool SetUpProducerLogger();

// The level callback registered for the library's level key.
void LogLevelCallback(int nLevel, const char* pKey, uint64_t nUserValue);
