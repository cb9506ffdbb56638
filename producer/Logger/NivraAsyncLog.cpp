/*
 * Takes finished log lines from callers into a ring queue and lets one writer thread pass them on,
 * so callers never wait for the disk. Init decides once whether the lines go by UDP to the local
 * receiver or into numbered files, then starts the thread; DeInit stops it and frees what Init
 * made. The thread also watches the configuration file and rotates the log files. The level, size
 * and file count are atomics that may change while it runs, while m_lock covers the configuration
 * path, the building of file names, and opening and rotating files.
 */
#include "Logger/NivraAsyncLog.h"

#include "Logger/LogReceiverProbe.h"
#include "Tools/PrivateProfile.h"
#include "Tools/ZorbSafeC.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {
const int kConfigCheckInterval = 300;
const uint32_t kUdpScratchSize = 8192;
const char* const kCameraLibrary = "libNivraCameraControl.so";

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Gives -1 for an empty path or a missing file, which CheckConfigChange treats as changed.
int64_t LastWriteSeconds(const std::string& path) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_mtime);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Creates every missing folder of path, parents first.
bool MakeFolders(const std::string& path) {
    // Starting at 1 avoids an empty prefix for a leading separator: "/a/b" makes "/a", then
    // "/a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            const std::string prefix = path.substr(0, i);
            // EEXIST is accepted because another process may create the folder between the check
            // and mkdir.
            if (!FileExists(prefix) && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

// The folder of the camera library when it is loaded, else the current folder.
std::string CommonParametersPath() {
    std::string path = "CommonParameters.ini";
    // RTLD_NOLOAD gives a handle only if the library is already in the process. That handle still
    // counts as a reference, so dlclose must balance it.
    void* pLibrary = dlopen(kCameraLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (pLibrary == nullptr) {
        return path;
    }
    link_map* pMap = nullptr;
    if (dlinfo(pLibrary, RTLD_DI_LINKMAP, &pMap) == 0 && pMap != nullptr && pMap->l_name != nullptr) {
        const std::string libraryPath = pMap->l_name;
        const size_t nSlash = libraryPath.find_last_of('/');
        if (nSlash != std::string::npos) {
            path = libraryPath.substr(0, nSlash + 1) + path;
        }
    }
    dlclose(pLibrary);
    return path;
}
}  // namespace

CNivraAsyncLog::CNivraAsyncLog() {
    ZORB_InitLock(&m_lock);
    ResetMember();
}

CNivraAsyncLog::~CNivraAsyncLog() {
    DeInit();
    ZORB_DestroyLock(&m_lock);
}

// Overwrites the handles without closing them, so it suits only an object that holds none, as in
// the constructor.
void CNivraAsyncLog::ResetMember() {
    m_pFile = nullptr;
    m_pUdpSender = nullptr;
    m_bServiceRunning = false;
    m_bRunning.store(false);
    m_hWriterThread = nullptr;
    m_hWriterFinished = nullptr;
    m_hDataEvent = nullptr;
    m_nFileNum.store(2);
    m_nSizeLimit.store(0x1400000);
    m_nQueueLength = 1024;
    m_nRecordSize = 1024;
    m_nServiceCheckMode = 2;
    m_nThreshold.store(4);
}

int CNivraAsyncLog::SetFileNum(int nFileNum) {
    if (nFileNum < 2 || nFileNum > 100) {
        return -5;
    }
    m_nFileNum.store(nFileNum);
    return 0;
}

int CNivraAsyncLog::SetFileSize(int nMegabytes) {
    if (nMegabytes < 10 || nMegabytes > 200) {
        return -5;
    }
    // Megabytes become bytes by the shift: 20 gives 20971520, the same as the default 0x1400000.
    // The upper limit of 200 still fits 32 bits.
    m_nSizeLimit.store(static_cast<uint32_t>(nMegabytes) << 20);
    return 0;
}

int CNivraAsyncLog::SetConfigFilePath(const char* pPath) {
    if (pPath == nullptr) {
        return -5;
    }
    ZORB_Lock(&m_lock);
    m_configPath = pPath;
    ZORB_Unlock(&m_lock);
    return 0;
}

// Nothing is locked here and ReloadConfig reads these fields on the writer thread, so register
// before Init starts it.
int CNivraAsyncLog::RegisterLogLevelCallBack(NIVRA_LOG_LEVEL_CALLBACK pfnCallback, const char* pKey,
                                             uint64_t nUserValue) {
    if (pfnCallback == nullptr || pKey == nullptr || strlen(pKey) > 63) {
        return -5;
    }
    m_pfnLevelCallback = pfnCallback;
    memcpy(m_szLevelKey, pKey, strlen(pKey) + 1);
    m_nLevelUserValue = nUserValue;
    return 0;
}

int CNivraAsyncLog::CreateLogFileName(const char* pBase) {
    const size_t nLength = pBase ? strlen(pBase) : 0;
    if (nLength == 0 || nLength > 127) {
        return -5;
    }
    memcpy(m_szBaseName, pBase, nLength + 1);
    // Builds 100 names, as many as SetFileNum permits, so a later change of the count needs no new
    // ones. The base "cam" gives cam_00.log to cam_99.log.
    for (int i = 0; i < 100; ++i) {
        if (ZORB_SPRINTF_S(m_aszFileNames[i], sizeof(m_aszFileNames[i]), "%s_%02d.log", m_szBaseName, i) < 0) {
            ZORB_REPORT_SAFEC("ZORB_SPRINTF_S", -1);
        }
    }
    return 0;
}

// The receiver is found by its port, so of the camera library's parameters only the folder counts.
void CNivraAsyncLog::UpdateFilePathFromConfig(char* pFolder, size_t nFolderSize) {
    const std::string path = CommonParametersPath();
    std::string value;
    if (!FileExists(path) || !ReadProfileString(path.c_str(), "LogServer", "LogDirName", value) || value.empty()) {
        return;
    }
    value.resize(std::min<size_t>(value.size(), 63));
    std::string folder = pFolder;
    const size_t nLast = folder.find_last_of("/\\");
    if (value.front() == '/') {
        // A folder of the consumer's choosing, wherever it is.
        folder = value + "/";
    } else if (nLast == std::string::npos) {
        folder = value;
    } else {
        // Replaces the last folder before the final separator: "/var/log/app/" with the value
        // "cam" becomes "/var/log/cam/". The test for 0 matters because nLast - 1 would wrap and
        // search the whole string.
        const size_t nPrevious = nLast == 0 ? std::string::npos : folder.find_last_of("/\\", nLast - 1);
        const size_t nKeep = nPrevious == std::string::npos ? 0 : nPrevious + 1;
        folder = folder.substr(0, nKeep) + value + folder[nLast];
    }
    snprintf(pFolder, nFolderSize, "%s", folder.c_str());
}

int CNivraAsyncLog::Init(const char* pFolderWord, const char* pConfigName) {
    m_bServiceRunning = false;
    ZORB_Lock(&m_lock);
    const int nNames = CreateLogFileName(pConfigName);
    ZORB_Unlock(&m_lock);
    if (nNames != 0) {
        return nNames;
    }
    char folder[256] = {};
    snprintf(folder, sizeof(folder), "%s", pFolderWord ? pFolderWord : "");
    UpdateFilePathFromConfig(folder, sizeof(folder));
    m_logFolder = folder;

    m_hDataEvent = ZORB_CreateEvent(false, false);
    if (m_hDataEvent == nullptr) {
        return -6;
    }
    if (m_nServiceCheckMode == 2) {
        m_bServiceRunning = IsLogReceiverListening();
    }
    if (!m_bServiceRunning) {
        ZORB_Lock(&m_lock);
        const int nResult = CreateLogFile(m_aszFileNames[0], 1);
        ZORB_Unlock(&m_lock);
        if (nResult != 0) {
            return nResult;
        }
    } else {
        m_pUdpSender = new (std::nothrow) CUdpWorkModule(UDP_LOOPBACK_ADDRESS, LOG_SENDER_PORT, kUdpScratchSize);
        if (m_pUdpSender == nullptr) {
            return -6;
        }
    }
    // The queue must exist before the thread starts, as WriterLoop uses it without a null check.
    m_pBufList = new (std::nothrow) CBufList;
    if (m_pBufList == nullptr ||
        m_pBufList->InitBufList(m_nQueueLength, static_cast<uint32_t>(m_nRecordSize), 0) != 0) {
        DeInit();
        return -6;
    }
    if (!m_bRunning.load()) {
        // Set before the thread is created, because WriterLoop ends at once when it finds the flag
        // false and the queue empty.
        m_bRunning.store(true);
        m_hWriterFinished = ZORB_CreateEvent(false, false);
        m_hWriterThread = m_hWriterFinished ? ZORB_CreateThread(nullptr, WriterThread, this) : nullptr;
        if (m_hWriterThread == nullptr) {
            m_bRunning.store(false);
            DeInit();
            return -6;
        }
    }
    return 0;
}

// The order matters: refuse new lines, wake the writer, wait until it has finished with the queue,
// and only then close the file, sender, event and queue it uses. Cleared pointers allow a second
// call, such as the destructor's after an explicit one.
void CNivraAsyncLog::DeInit() {
    m_bRunning.store(false);
    if (m_hWriterThread != nullptr) {
        ZORB_SetEvent(m_hDataEvent);
        ZORB_WaitEvent(m_hWriterFinished, 0xFFFFFFFF);
        ZORB_CloseThread(m_hWriterThread);
        m_hWriterThread = nullptr;
    }
    if (m_hWriterFinished != nullptr) {
        ZORB_CloseEvent(m_hWriterFinished);
        m_hWriterFinished = nullptr;
    }
    if (m_pFile != nullptr) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
    delete m_pUdpSender;
    m_pUdpSender = nullptr;
    if (m_hDataEvent != nullptr) {
        ZORB_CloseEvent(m_hDataEvent);
        m_hDataEvent = nullptr;
    }
    delete m_pBufList;
    m_pBufList = nullptr;
}

// Copies the line and returns without waiting; a full queue gives -6 and the new line is dropped.
// The ring allows one producer and no lock is taken here, so calls must not overlap.
int CNivraAsyncLog::AddtoList(const char* pLine, uint32_t nLength) {
    if (m_pBufList == nullptr || !m_bRunning.load()) {
        return -2;
    }
    const uint32_t nQueued = m_pBufList->GetCount();
    BUF_NODE* pNode = m_pBufList->GetWriteBuf();
    if (pNode == nullptr) {
        return -6;
    }
    // The terminator needs a byte too, so a record size of 1024 takes lines of up to 1023
    // characters.
    if (pNode->nBufSize < nLength + 1) {
        return -5;
    }
    // The line and its terminator; the writer reads up to the terminator.
    memcpy(pNode->pBuf, pLine, nLength);
    pNode->pBuf[nLength] = '\0';
    pNode->nDataLen = nLength;
    m_pBufList->CommitWrite();
    // Waking the writer for every line would let it preempt the caller; it polls every 5 ms and
    // is woken only when a burst has filled a quarter of the queue.
    if (nQueued + 1 == static_cast<uint32_t>(m_nQueueLength) / 4) {
        // Testing for equality wakes the writer as the queue reaches the mark, not for each line
        // beyond it: with length 1024, at the 256th queued line.
        ZORB_SetEvent(m_hDataEvent);
    }
    return 0;
}

std::string CNivraAsyncLog::LogFilePath(const char* pName) const {
    return m_logFolder.empty() ? std::string(pName) : m_logFolder + "/" + pName;
}

int CNivraAsyncLog::CreateLogFile(const char* pName, int nMode) {
    if (pName == nullptr || nMode < 0 || nMode > 1) {
        return -5;
    }
    if (strlen(pName) >= 128) {
        return -7;
    }
    if (m_pFile != nullptr) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
    if (!m_logFolder.empty()) {
        // The result is not needed: if a folder is missing, fopen fails and -6 is returned.
        MakeFolders(m_logFolder);
    }
    // Mode 1 appends, so a restart continues the existing file; mode 0 empties it for a fresh
    // start after rotation.
    m_pFile = fopen(LogFilePath(pName).c_str(), nMode == 1 ? "ab+e" : "wb+e");
    return m_pFile != nullptr ? 0 : -6;
}

int CNivraAsyncLog::BackUpLogFile() {
    const int nFileNum = m_nFileNum.load();
    // Works from the highest number down so that each rename finds its target free. With 3 files,
    // 02 is deleted, 01 becomes 02 and 00 becomes 01, leaving 00 to be created anew.
    for (int i = nFileNum - 1; i >= 0; --i) {
        const std::string current = LogFilePath(m_aszFileNames[i]);
        if (!FileExists(current)) {
            continue;
        }
        if (i == nFileNum - 1) {
            unlink(current.c_str());
            continue;
        }
        const std::string next = LogFilePath(m_aszFileNames[i + 1]);
        unlink(next.c_str());
        if (rename(current.c_str(), next.c_str()) != 0) {
            return -5;
        }
    }
    return 0;
}

int CNivraAsyncLog::ReloadConfig() {
    ZORB_Lock(&m_lock);
    // Copying the path under the lock lets the file reads and the level callback run without
    // holding it.
    const std::string path = m_configPath;
    ZORB_Unlock(&m_lock);
    if (path.empty() || !FileExists(path)) {
        return -5;
    }
    const int nLevel = ReadProfileInt(path.c_str(), "Level", "LogLevel", -1);
    if (nLevel >= 0 && nLevel <= 7) {
        m_nThreshold.store(nLevel);
    }
    // The registered key is read after LogLevel, so a valid value there overrides the general
    // level.
    if (m_szLevelKey[0] != '\0') {
        const int nKeyLevel = ReadProfileInt(path.c_str(), "Level", m_szLevelKey, -1);
        if (nKeyLevel >= 0 && nKeyLevel <= 7) {
            m_nThreshold.store(nKeyLevel);
            if (m_pfnLevelCallback != nullptr) {
                m_pfnLevelCallback(nKeyLevel, m_szLevelKey, m_nLevelUserValue);
            }
        }
    }
    // A missing entry reads as -1, which both setters reject, so the current value stays.
    SetFileSize(ReadProfileInt(path.c_str(), "File", "FileSize", -1));
    SetFileNum(ReadProfileInt(path.c_str(), "File", "FileNum", -1));
    return 0;
}

void CNivraAsyncLog::CheckConfigChange(int64_t& nLastWriteTime) {
    ZORB_Lock(&m_lock);
    const int64_t nNow = LastWriteSeconds(m_configPath);
    ZORB_Unlock(&m_lock);
    // A difference in either direction counts, so a file replaced by an older one is reloaded too.
    // The initial -1 forces a reload at the first check, and a file that vanished is reloaded once
    // it returns.
    if (nNow < 0 || nLastWriteTime < 0 || nNow - nLastWriteTime >= 2 || nLastWriteTime - nNow >= 2) {
        ReloadConfig();
        nLastWriteTime = nNow;
    }
}

unsigned CNivraAsyncLog::WriterThread(void* pArg) {
    CNivraAsyncLog* pThis = static_cast<CNivraAsyncLog*>(pArg);
    pThis->WriterLoop();
    // Must stay the last use of the object: DeInit waits for this event and then frees the
    // members.
    ZORB_SetEvent(pThis->m_hWriterFinished);
    return 0;
}

// Empties the queue to the receiver when it ran at the start, else into the files, until the
// logger stops and nothing is left.
void CNivraAsyncLog::WriterLoop() {
    int64_t nLastWriteTime = -1;
    for (uint64_t nIteration = 1; m_bRunning.load() || m_pBufList->GetCount() != 0; ++nIteration) {
        // Passes are counted, not time: an idle writer waits up to 5 ms a pass, so 300 passes take
        // about 1.5 seconds, and less under load.
        if (nIteration % kConfigCheckInterval == 0) {
            CheckConfigChange(nLastWriteTime);
        }
        BUF_NODE* pNode = m_pBufList->GetReadBuf();
        if (pNode == nullptr) {
            ZORB_WaitEvent(m_hDataEvent, 5);
            continue;
        }
        if (m_bServiceRunning) {
            UDP_SEND_REQUEST request = {
                pNode->pBuf, pNode->nDataLen, UDP_LOOPBACK_ADDRESS, LOG_RECEIVER_PORT, false, 0, 0};
            UdpSend(m_pUdpSender, &request);
            // The slot is released whatever UdpSend returns, so a line that could not be sent is
            // not retried.
            m_pBufList->CommitRead();
        } else if (!WriteToFile(pNode)) {
            // No file can be opened: the logger stops, and what is queued is dropped.
            m_bRunning.store(false);
            return;
        }
    }
}

bool CNivraAsyncLog::WriteToFile(BUF_NODE* pNode) {
    // Reopens the file without committing the record, so the next pass of WriterLoop reads the
    // same slot again and writes it then.
    if (m_pFile == nullptr) {
        ZORB_WaitEvent(m_hDataEvent, 100);
        ZORB_Lock(&m_lock);
        const int nResult = CreateLogFile(m_aszFileNames[0], 1);
        ZORB_Unlock(&m_lock);
        return nResult == 0;
    }
    fputs(pNode->pBuf, m_pFile);
    // Flushing each record hands it to the system at once, so it survives a crash of this process.
    fflush(m_pFile);
    const long nPosition = ftell(m_pFile);
    // The record is in the file whatever the rotation gives, so it is never written twice.
    m_pBufList->CommitRead();
    if (nPosition >= 0 && static_cast<uint32_t>(nPosition) >= m_nSizeLimit.load()) {
        fclose(m_pFile);
        m_pFile = nullptr;
        ZORB_Lock(&m_lock);
        // If the backup fails, m_pFile stays null and the next record reopens file 00 for
        // appending, so logging goes on in the old file.
        if (BackUpLogFile() == 0) {
            CreateLogFile(m_aszFileNames[0], 0);
        }
        ZORB_Unlock(&m_lock);
    }
    return true;
}
