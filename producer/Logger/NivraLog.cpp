/*
 * Keeps one process-wide logger behind plain functions. Settings are collected in g_settings under
 * g_apiLock, copied into a new CNivraAsyncLog by the first start, and reset by the last stop.
 * Starts are counted, so each successful start needs its own stop. A log call filters by level and
 * copies what it needs under the lock, formats on its own stack without it, then takes the lock
 * again to queue the line.
 */
#include "Logger/NivraLog.h"

#include "Logger/NivraAsyncLog.h"
#include "Tools/PrivateProfile.h"
#include "Tools/ZorbSafeC.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

namespace {
const size_t kLineSize = 1024;
// Leaves room in the 1024-byte line for "\r\n" and the terminator: 1021 + 2 + 1 = 1024.
const int kLongestLine = 1021;

struct LogSettings {
    bool bStarted = false;
    int nStartCount = 0;
    CNivraAsyncLog* pLogger = nullptr;
    int nFileNum = 10;
    int nFileSize = 20;
    int nThreshold = 4;
    int nServiceCheckMode = 2;
    int nQueueLength = 1024;
    int nRecordSize = 1024;
    char szFolderWord[256] = {};
    char szConfigName[128] = {};
    char szLibraryName[128] = {};
    char szLevelKey[64] = {};
    NIVRA_LOG_LEVEL_CALLBACK pfnLevelCallback = nullptr;
    uint64_t nLevelUserValue = 0;
    char szConfigPath[256] = {};
    char szProcessName[260] = {};
    uint32_t nProcessId = 0;
};

// Guards g_settings and the lifetime of the logger it points to. Being recursive, it lets a thread
// that already holds it enter another API function without blocking on itself.
std::recursive_mutex g_apiLock;
LogSettings g_settings;

const char* LevelName(int nLevel) {
    switch (nLevel) {
    case NIVRA_LOG_FATAL: return "Fatal";
    case NIVRA_LOG_ERROR: return "Error";
    case NIVRA_LOG_WARNING: return "Warning";
    case NIVRA_LOG_INFO: return "Info";
    case NIVRA_LOG_DEBUG: return "Debug";
    default: return "Trace";
    }
}

// Returns the text after the last separator, or pText itself when there is none; WriteLog relies
// on that pointer equality. "A::B::Run" gives "Run".
const char* AfterLast(const char* pText, const char* pSeparator) {
    const char* pResult = pText;
    for (const char* pFound = strstr(pText, pSeparator); pFound != nullptr; pFound = strstr(pFound + 1, pSeparator)) {
        pResult = pFound + strlen(pSeparator);
    }
    return pResult;
}

// Accepts both slash styles, so "src/a\b.cpp" gives "b.cpp". The result points into pPath and
// lives only as long as it does.
const char* SourceFileName(const char* pPath) {
    const char* pName = pPath;
    for (const char* p = pPath; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            pName = p + 1;
        }
    }
    return pName;
}

// The local date and time of a second, broken down once per second and thread.
const struct tm& LocalTimeOf(time_t nSecond) {
    thread_local time_t t_nSecond = -1;
    thread_local struct tm t_local = {};
    if (nSecond != t_nSecond) {
        localtime_r(&nSecond, &t_local);
        t_nSecond = nSecond;
    }
    return t_local;
}

// Leaves pName unchanged when the link cannot be read.
void ReadProcessName(char* pName, size_t nSize) {
    char path[4096] = {};
    // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
    const ssize_t nLength = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (nLength > 0) {
        snprintf(pName, nSize, "%s", SourceFileName(path));
    }
}

// Copies the collected settings into a logger that is not yet started and returns the first
// failure. The caller deletes the logger on a nonzero result, so a partly configured one is never
// used.
int ApplySettings(CNivraAsyncLog* pLogger) {
    pLogger->SetThreshold(g_settings.nThreshold);
    int nResult = pLogger->SetFileNum(g_settings.nFileNum);
    if (nResult == 0) {
        nResult = pLogger->SetFileSize(g_settings.nFileSize);
    }
    if (nResult != 0) {
        return nResult;
    }
    pLogger->SetQueueLength(g_settings.nQueueLength);
    pLogger->SetRecordSize(g_settings.nRecordSize);
    // An empty key passes registration but is skipped here, so the callback is then not handed to
    // the logger.
    if (g_settings.pfnLevelCallback != nullptr && g_settings.szLevelKey[0] != '\0') {
        nResult = pLogger->RegisterLogLevelCallBack(g_settings.pfnLevelCallback, g_settings.szLevelKey,
                                                    g_settings.nLevelUserValue);
    }
    if (nResult == 0 && g_settings.szConfigPath[0] != '\0') {
        nResult = pLogger->SetConfigFilePath(g_settings.szConfigPath);
    }
    pLogger->SetServiceCheckMode(g_settings.nServiceCheckMode);
    return nResult;
}
}  // namespace

// Only the first start builds a logger; later ones just raise the count. On failure the count and
// bStarted stay untouched, and the collected settings remain for another attempt unless
// NIVRA_LOG_DestroyLogger clears them.
int NIVRA_LOG_InitLogger() {
    std::lock_guard<std::recursive_mutex> guard(g_apiLock);
    if (g_settings.bStarted) {
        ++g_settings.nStartCount;
        return 0;
    }
    CNivraAsyncLog* pLogger = new (std::nothrow) CNivraAsyncLog;
    if (pLogger == nullptr) {
        return -6;
    }
    int nResult = ApplySettings(pLogger);
    if (nResult == 0) {
        nResult = pLogger->Init(g_settings.szFolderWord, g_settings.szConfigName);
    }
    if (nResult != 0) {
        delete pLogger;
        return nResult;
    }
    // Published only after Init succeeded, so log calls never see a logger that failed to start.
    g_settings.pLogger = pLogger;
    ReadProcessName(g_settings.szProcessName, sizeof(g_settings.szProcessName));
    g_settings.nProcessId = static_cast<uint32_t>(getpid());
    ++g_settings.nStartCount;
    g_settings.bStarted = true;
    return 0;
}

// With two starts, the first stop lowers the count to 1 and returns; the second reaches 0 and
// tears down. At 0 every setting falls back to its default, even if no start succeeded, so names
// and callback must be set again before the next start.
int NIVRA_LOG_DestroyLogger() {
    CNivraAsyncLog* pLogger = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(g_apiLock);
        if (g_settings.nStartCount > 0) {
            --g_settings.nStartCount;
        }
        if (g_settings.nStartCount > 0) {
            return 0;
        }
        // The pointer is taken and cleared under the lock, so no log call can pick it up once the
        // lock is released and the delete begins.
        pLogger = g_settings.pLogger;
        g_settings = LogSettings();
    }
    // The writer may call back into the API (level callback): it is stopped outside the lock.
    delete pLogger;
    return 0;
}

// Holding the lock across the fork ensures that no other thread is halfway through changing
// g_settings when memory is copied. ForkParent or ForkChild must follow in the respective process.
void NIVRA_LOG_ForkPrepare() { g_apiLock.lock(); }

void NIVRA_LOG_ForkParent() { g_apiLock.unlock(); }

void NIVRA_LOG_ForkChild() {
    // The object is left as it is: stopping it would wait for a thread this process does not have.
    g_settings = LogSettings();
    // A recursive lock knows its owner by thread id, which the child's one thread does not share:
    // the child's lock is made anew.
    new (&g_apiLock) std::recursive_mutex;
}

int NIVRA_LOG_SetLogConfigFilePath(const char* pPath) {
    struct stat info;
    if (pPath == nullptr || stat(pPath, &info) != 0) {
        return -5;
    }
    std::lock_guard<std::recursive_mutex> guard(g_apiLock);
    // The default -1 lies outside each accepted range, so a missing entry and an out-of-range one
    // both keep the current value: a FileSize of 5 leaves the default 20 in place.
    const int nLevel = ReadProfileInt(pPath, "Level", "LogLevel", -1);
    if (nLevel >= 0 && nLevel <= 7) {
        g_settings.nThreshold = nLevel;
    }
    const int nFileSize = ReadProfileInt(pPath, "File", "FileSize", -1);
    if (nFileSize >= 10 && nFileSize <= 200) {
        g_settings.nFileSize = nFileSize;
    }
    const int nFileNum = ReadProfileInt(pPath, "File", "FileNum", -1);
    if (nFileNum >= 2 && nFileNum <= 100) {
        g_settings.nFileNum = nFileNum;
    }
    const size_t nLength = strlen(pPath);
    if (nLength < 1 || nLength > 255) {
        return -5;
    }
    memcpy(g_settings.szConfigPath, pPath, nLength + 1);
    // A running logger takes the new file limits at once; before a start, ApplySettings delivers
    // them.
    if (g_settings.pLogger != nullptr) {
        g_settings.pLogger->SetFileSize(g_settings.nFileSize);
        g_settings.pLogger->SetFileNum(g_settings.nFileNum);
    }
    return 0;
}

// Only stores the registration; ApplySettings passes it on at the next start, so a logger already
// running is not told.
int NIVRA_LOG_RegisterLogLevelCallBack(NIVRA_LOG_LEVEL_CALLBACK pfnCallback, const char* pKey, uint64_t nUserValue) {
    if (pfnCallback == nullptr || pKey == nullptr || strlen(pKey) > 63) {
        return -5;
    }
    std::lock_guard<std::recursive_mutex> guard(g_apiLock);
    g_settings.pfnLevelCallback = pfnCallback;
    memcpy(g_settings.szLevelKey, pKey, strlen(pKey) + 1);
    g_settings.nLevelUserValue = nUserValue;
    return 0;
}

// Works before and after the start: the stored value serves the next logger, the direct call
// reaches the current one.
int NIVRA_LOG_SetLogLevel(int nLevel) {
    std::lock_guard<std::recursive_mutex> guard(g_apiLock);
    g_settings.nThreshold = nLevel;
    if (g_settings.pLogger != nullptr) {
        g_settings.pLogger->SetThreshold(nLevel);
    }
    return 0;
}

// Fixed once started, because each log line copies this name into its header. The limit of 127
// leaves room for the terminator.
int NIVRA_LOG_SetLogLibraryName(const char* pName) {
    std::lock_guard<std::recursive_mutex> guard(g_apiLock);
    if (g_settings.bStarted) {
        return -3;
    }
    if (pName == nullptr || strlen(pName) > 127) {
        return -5;
    }
    memcpy(g_settings.szLibraryName, pName, strlen(pName) + 1);
    return 0;
}

int NIVRA_LOG_SetLogLocalConfig(const char* pFolderWord, const char* pConfigName) {
    std::lock_guard<std::recursive_mutex> guard(g_apiLock);
    if (g_settings.bStarted) {
        return -3;
    }
    // The null tests come first, since the later ones read through the pointers.
    if (pFolderWord == nullptr || pConfigName == nullptr || pFolderWord[0] == '\0' || pConfigName[0] == '\0' ||
        strlen(pFolderWord) > 255 || strlen(pConfigName) > 127) {
        return -5;
    }
    memcpy(g_settings.szFolderWord, pFolderWord, strlen(pFolderWord) + 1);
    memcpy(g_settings.szConfigName, pConfigName, strlen(pConfigName) + 1);
    return 0;
}

void NIVRA_LOG_WriteLog(int nLevel, const char* pFile, int nLine, const char* pFunction, const char* pDevId,
                        const char* pFormat, ...) {
    if (pFile == nullptr) {
        return;
    }
    // Private copies let the formatting below run without the lock, so threads do not wait for
    // each other's snprintf.
    char szProcessName[260];
    char szLibraryName[128];
    uint32_t nProcessId = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(g_apiLock);
        if (!g_settings.bStarted) {
            return;
        }
        // The logger's own threshold wins here, as it may have changed since g_settings was last
        // written.
        g_settings.nThreshold = g_settings.pLogger->GetThreshold();
        // Higher numbers mean more detail: threshold 4 passes Fatal to Info and drops Debug, which
        // is 5.
        if (nLevel > g_settings.nThreshold) {
            return;
        }
        memcpy(szProcessName, g_settings.szProcessName, sizeof(szProcessName));
        memcpy(szLibraryName, g_settings.szLibraryName, sizeof(szLibraryName));
        nProcessId = g_settings.nProcessId;
    }

    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const struct tm& local = LocalTimeOf(now.tv_sec);
    const char* pShortFunction = pFunction ? AfterLast(pFunction, "::") : "";
    // An unchanged pointer means no "::" was found, so a plain function name is logged as an empty
    // description.
    if (pFunction != nullptr && pShortFunction == pFunction) {
        pShortFunction = "";
    }
    char line[kLineSize];
    int nLength =
        snprintf(line, sizeof(line),
                 "%-7s %d-%02d-%02d %02d:%02d:%02d:%03d  DevID:%s  Source-Line:%s(%s-L%04d)  ProcessName:%s(%d)     "
                 "Description:[%s]",
                 LevelName(nLevel), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                 local.tm_sec, static_cast<int>(now.tv_nsec / 1000000), pDevId ? pDevId : "", szLibraryName,
                 SourceFileName(pFile), nLine, szProcessName, static_cast<int>(nProcessId), pShortFunction);
    if (nLength < 0) {
        ZORB_REPORT_SAFEC("ZORB_SPRINTF_S", nLength);
        return;
    }
    // A header that already fills the line gets no message; otherwise the message is appended over
    // the header's terminator.
    if (nLength < kLongestLine && pFormat != nullptr) {
        va_list args;
        va_start(args, pFormat);
        const int nMessage = vsnprintf(line + nLength, sizeof(line) - static_cast<size_t>(nLength), pFormat, args);
        va_end(args);
        if (nMessage < 0) {
            ZORB_REPORT_SAFEC("ZORB_VSPRINTF_S", nMessage);
            // Cuts off any partial message, so the header alone is still logged.
            line[nLength] = '\0';
        } else {
            nLength += nMessage;
        }
    }
    // snprintf and vsnprintf return the length the full text would need, not what was stored. A
    // 200-character header with a 2000-character message gives 2200, cut to 1021; the line end
    // then makes 1023, with the terminator in the last byte.
    if (nLength > kLongestLine) {
        nLength = kLongestLine;
    }
    line[nLength++] = '\r';
    line[nLength++] = '\n';
    line[nLength] = '\0';

    // The logger may have been stopped during formatting, hence the second test. Keeping the lock
    // during AddtoList prevents a concurrent stop from deleting the object in use.
    std::lock_guard<std::recursive_mutex> guard(g_apiLock);
    if (g_settings.pLogger != nullptr) {
        g_settings.pLogger->AddtoList(line, static_cast<uint32_t>(nLength));
    }
}
