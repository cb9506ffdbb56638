// The producer's log: one call formats a line and queues it; a writer thread puts it into
// rotating files, or sends it to the local log receiver when that runs.
#pragma once

#include <cstdint>

enum NIVRA_LOG_LEVEL {
    NIVRA_LOG_FATAL = 1,
    NIVRA_LOG_ERROR = 2,
    NIVRA_LOG_WARNING = 3,
    NIVRA_LOG_INFO = 4,
    NIVRA_LOG_DEBUG = 5,
    NIVRA_LOG_TRACE = 6
};

// Results of the API: -2 not started, -3 already started, -5 bad argument, -6 resource failure,
// -7 name too long.
typedef void (*NIVRA_LOG_LEVEL_CALLBACK)(int nLevel, const char* pKey, uint64_t nUserValue);

int NIVRA_LOG_InitLogger();
int NIVRA_LOG_DestroyLogger();
// Around a fork: the settings are held still while the process is copied; the child lets go of
// the logger, whose writer thread stayed behind in the parent.
void NIVRA_LOG_ForkPrepare();
void NIVRA_LOG_ForkParent();
void NIVRA_LOG_ForkChild();
int NIVRA_LOG_SetLogConfigFilePath(const char* pPath);
int NIVRA_LOG_RegisterLogLevelCallBack(NIVRA_LOG_LEVEL_CALLBACK pfnCallback, const char* pKey, uint64_t nUserValue);
int NIVRA_LOG_SetLogLevel(int nLevel);
int NIVRA_LOG_SetLogLibraryName(const char* pName);
int NIVRA_LOG_SetLogLocalConfig(const char* pFolderWord, const char* pConfigName);
void NIVRA_LOG_WriteLog(int nLevel, const char* pFile, int nLine, const char* pFunction, const char* pDevId,
                        const char* pFormat, ...) __attribute__((format(printf, 6, 7)));

// Logs under a "Class::Method" function name.
#define NIVRA_LOG(level, function, devId, ...) \
    NIVRA_LOG_WriteLog(level, __FILE__, __LINE__, function, devId, __VA_ARGS__)
