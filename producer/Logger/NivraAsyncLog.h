// The logger object: file names, the current file and its rotation, the receiver check, the
// record queue and the writer thread.
#pragma once

#include "Logger/BufList.h"
#include "Logger/NivraLog.h"
#include "Logger/UdpWorkModule.h"
#include "Tools/ZorbThread.h"

#include <atomic>
#include <cstdio>
#include <string>

// Couples the threads that log, which hand over finished lines through AddtoList, to one writer
// thread that does the slow output. NivraLog.cpp applies the settings first, then calls Init, and
// publishes the object only when Init returns 0. Threshold, file count and file size are atomic
// because the API can change them on a running logger.
class CNivraAsyncLog {
public:
    CNivraAsyncLog();
    ~CNivraAsyncLog();
    // A copy would hold the same FILE pointer, handles and list, so two destructors would face one
    // set of resources.
    CNivraAsyncLog(const CNivraAsyncLog&) = delete;
    CNivraAsyncLog& operator=(const CNivraAsyncLog&) = delete;

    int Init(const char* pFolderWord, const char* pConfigName);
    void DeInit();
    int AddtoList(const char* pLine, uint32_t nLength);
    int CreateLogFileName(const char* pBase);
    int CreateLogFile(const char* pName, int nMode);
    int BackUpLogFile();
    void UpdateFilePathFromConfig(char* pFolder, size_t nFolderSize);
    int RegisterLogLevelCallBack(NIVRA_LOG_LEVEL_CALLBACK pfnCallback, const char* pKey, uint64_t nUserValue);
    void ResetMember();
    int ReloadConfig();

    int SetFileNum(int nFileNum);
    int SetFileSize(int nMegabytes);
    void SetThreshold(int nThreshold) { m_nThreshold.store(nThreshold); }
    int GetThreshold() const { return m_nThreshold.load(); }
    // A plain int is enough here: ApplySettings calls this before Init and before other threads
    // can reach the object.
    void SetQueueLength(int nLength) { m_nQueueLength = nLength; }
    void SetRecordSize(int nSize) { m_nRecordSize = nSize; }
    void SetServiceCheckMode(int nMode) { m_nServiceCheckMode = nMode; }
    int SetConfigFilePath(const char* pPath);
    bool IsSendingToReceiver() const { return m_bServiceRunning; }

private:
    static unsigned WriterThread(void* pArg);
    void WriterLoop();
    // False when no log file can be opened.
    bool WriteToFile(BUF_NODE* pNode);
    void CheckConfigChange(int64_t& nLastWriteTime);
    std::string LogFilePath(const char* pName) const;

    FILE* m_pFile = nullptr;
    CUdpWorkModule* m_pUdpSender = nullptr;
    bool m_bServiceRunning = false;
    CBufList* m_pBufList = nullptr;
    std::atomic<bool> m_bRunning{false};
    ZORB_HANDLE m_hWriterThread = nullptr;
    ZORB_HANDLE m_hWriterFinished = nullptr;
    char m_szBaseName[128] = {};
    // Room for 100 names, the highest file count NIVRA_LOG_SetLogConfigFilePath accepts.
    char m_aszFileNames[100][256] = {};
    std::atomic<int> m_nFileNum{2};
    // In bytes: 0x1400000 is 20 * 1024 * 1024, matching the default nFileSize of 20.
    std::atomic<uint32_t> m_nSizeLimit{0x1400000};
    ZORB_HANDLE m_hDataEvent = nullptr;
    std::string m_logFolder;
    int m_nQueueLength = 1024;
    int m_nRecordSize = 1024;
    int m_nServiceCheckMode = 2;
    ZORB_LOCK m_lock;
    std::string m_configPath;
    std::atomic<int> m_nThreshold{4};
    // Fits the longest accepted key, 63 characters, and its terminator.
    char m_szLevelKey[64] = {};
    NIVRA_LOG_LEVEL_CALLBACK m_pfnLevelCallback = nullptr;
    uint64_t m_nLevelUserValue = 0;
};
