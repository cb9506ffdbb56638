// A firmware upgrade run: the image file loaded whole, a writer thread sending it to the card and
// a poll thread following the card's progress until it reports 100; a callback when it ends.
#pragma once

#include "Tools/Upgrade/Upgradable.h"
#include "Tools/ZorbThread.h"

#include <atomic>
#include <cstdint>
#include <string>

// Declares the state of one upgrade run and the calls that prepare, start and observe it. The
// running flag, status and progress are atomics, so threads can exchange them without a lock;
// path, image buffer and callback are plain members. Copying is deleted because two objects would
// otherwise hold the same raw buffer and thread handles.
const int32_t NIVRA_ERR_UPGRADE_FILE = static_cast<int32_t>(0x80000400);
const int32_t NIVRA_ERR_UPGRADE_RUNNING = static_cast<int32_t>(0x80000402);
const int32_t NIVRA_ERR_UPGRADE_UNKNOWN = static_cast<int32_t>(0x800004FF);

typedef int32_t (*UPGRADE_FINISHED_CB)(void* pUser);

class CUpgradeProc {
public:
    CUpgradeProc() = default;
    ~CUpgradeProc();
    CUpgradeProc(const CUpgradeProc&) = delete;
    CUpgradeProc& operator=(const CUpgradeProc&) = delete;

    int32_t Init(IUpgradable* pUpgrader);
    bool IsInitialised() const { return m_bInit; }
    int32_t SetUpgFilePathName(const char* pPath);
    int32_t SetFinishedCallback(UPGRADE_FINISHED_CB pfnCallback, void* pUser);
    int32_t ReadUpgFile();
    int32_t Start();
    int32_t GetProcess(int32_t* pnProgress);

private:
    // Static with one void pointer as argument, which is the shape ZORB_CreateThread takes for an
    // entry.
    static unsigned WriteFirmwareThread(void* pArg);
    static unsigned QueryProcessThread(void* pArg);
    int32_t WriteFirmwareProc();
    int32_t QueryProcessProc();
    void JoinThread(ZORB_HANDLE& hThread);

    IUpgradable* m_pUpgrader = nullptr;
    bool m_bInit = false;
    std::string m_path;
    uint8_t* m_pFileDataBuf = nullptr;
    uint32_t m_nFileDataLen = 0;
    uint32_t m_nCapacity = 0;
    ZORB_HANDLE m_hWriteThread = nullptr;
    ZORB_HANDLE m_hQueryThread = nullptr;
    std::atomic<bool> m_bRunning{false};
    // Starts negative as an int32_t, so a status read before one was stored cannot be taken for 0.
    std::atomic<int32_t> m_nStatus{static_cast<int32_t>(0x80000003)};
    std::atomic<int32_t> m_nProgress{0};
    std::atomic<ZORB_HANDLE> m_hAbortQuery{nullptr};
    UPGRADE_FINISHED_CB m_pfnFinished = nullptr;
    void* m_pUser = nullptr;
};
