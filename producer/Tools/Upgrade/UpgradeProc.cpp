/*
 * Runs a firmware upgrade on two threads: a writer that hands the whole image to the card and a
 * poller that follows the card's progress. Callers go through Init, SetUpgFilePathName,
 * ReadUpgFile and Start in that order, then watch GetProcess or wait for the callback. The threads
 * meet in m_bRunning, m_nStatus and m_nProgress: a nonzero status from the writer ends the
 * poller's loop, and the poller closes the run and calls back.
 */
#include "Tools/Upgrade/UpgradeProc.h"

#include "InnerStatus.h"
#include "Logger/NivraLog.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <new>

namespace {

const int WRITER_PRIORITY = 2;
const int POLLER_PRIORITY = 5;
// Counts failures in a row: six are tolerated and the seventh ends the run.
const int MAX_FAILED_QUERIES = 6;
const uint32_t POLL_INTERVAL_MS = 500;
const int32_t NIVRA_ERR_FILE_OPEN = static_cast<int32_t>(0x8000000F);
const int32_t NIVRA_ERR_SHORT_READ = static_cast<int32_t>(0x8000001C);
const int32_t NIVRA_ERR_NO_PATH = static_cast<int32_t>(0x8000001D);
const int32_t NIVRA_ERR_EVENT_CREATE = static_cast<int32_t>(0x8000001E);
const int32_t NIVRA_ERR_THREAD_CREATE = static_cast<int32_t>(0x8000001F);

}  // namespace

// Both threads are joined before the buffer is freed and the event closed, because the writer
// reads the buffer and the poller waits on the event.
CUpgradeProc::~CUpgradeProc() {
    m_bRunning = false;
    if (m_pUpgrader != nullptr) m_pUpgrader->Abort();
    // The poller's wait is cut short so that closing an interface does not sit out its interval.
    if (m_hAbortQuery != nullptr) ZORB_SetEvent(m_hAbortQuery);
    JoinThread(m_hQueryThread);
    JoinThread(m_hWriteThread);
    delete[] m_pFileDataBuf;
    if (m_hAbortQuery != nullptr) ZORB_CloseEvent(m_hAbortQuery);
}

// Clears the caller's handle through the reference, so a second call on the same handle does
// nothing.
void CUpgradeProc::JoinThread(ZORB_HANDLE& hThread) {
    if (hThread == nullptr) return;
    ZORB_WaitThread(hThread);
    ZORB_CloseThread(hThread);
    hThread = nullptr;
}

// The upgrader is borrowed and never deleted here. The destructor still calls its Abort, so it
// must outlive this object.
int32_t CUpgradeProc::Init(IUpgradable* pUpgrader) {
    if (pUpgrader == nullptr) return NIVRA_ERR_PARAMETER;
    if (m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    m_pUpgrader = pUpgrader;
    m_bInit = true;
    return 0;
}

int32_t CUpgradeProc::SetUpgFilePathName(const char* pPath) {
    if (!m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    if (pPath == nullptr || pPath[0] == '\0') return NIVRA_ERR_PARAMETER;
    m_path = pPath;
    return 0;
}

// To be set before Start, since the poller reads both fields from its own thread without a lock.
int32_t CUpgradeProc::SetFinishedCallback(UPGRADE_FINISHED_CB pfnCallback, void* pUser) {
    m_pfnFinished = pfnCallback;
    m_pUser = pUser;
    return 0;
}

int32_t CUpgradeProc::ReadUpgFile() {
    const char* pFunction = "CUpgradeProc::ReadUpgFile";
    if (m_path.empty()) return NIVRA_ERR_NO_PATH;
    if (!m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    FILE* pFile = fopen(m_path.c_str(), "rb");
    if (pFile == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Open upgrade file error, PathName[%s]", m_path.c_str());
        return NIVRA_ERR_FILE_OPEN;
    }
    // Stays at -1 when the seek fails, so the range check below refuses that case together with an
    // empty file.
    long nLength = -1;
    if (fseek(pFile, 0, SEEK_END) == 0) nLength = ftell(pFile);
    if (nLength <= 0 || nLength > static_cast<long>(UINT32_MAX) || fseek(pFile, 0, SEEK_SET) != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Firmware file length error[%ld]", nLength);
        fclose(pFile);
        return NIVRA_ERR_UPGRADE_FILE;
    }
    const uint32_t nSize = static_cast<uint32_t>(nLength);
    // The buffer only grows: after a 4 MB image, a 3 MB one is read into the same memory and
    // m_nFileDataLen alone marks its end.
    if (nSize > m_nCapacity) {
        uint8_t* pBuffer = new (std::nothrow) uint8_t[nSize];
        if (pBuffer == nullptr) {
            fclose(pFile);
            return NIVRA_ERR_RESOURCE;
        }
        // The old buffer goes only once the new one exists, so a failed allocation leaves pointer
        // and capacity matching.
        delete[] m_pFileDataBuf;
        m_pFileDataBuf = pBuffer;
        m_nCapacity = nSize;
    }
    const size_t nRead = fread(m_pFileDataBuf, 1, nSize, pFile);
    fclose(pFile);
    m_nFileDataLen = static_cast<uint32_t>(nRead);
    return nRead == nSize ? 0 : NIVRA_ERR_SHORT_READ;
}

int32_t CUpgradeProc::Start() {
    if (!m_bInit || m_pUpgrader == nullptr) {
        m_bRunning = false;
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    if (m_bRunning) return NIVRA_ERR_UPGRADE_RUNNING;
    // Set before the poller is created, as its loop runs only while this flag holds and the status
    // is zero.
    m_bRunning = true;
    m_nStatus = 0;
    m_nProgress = 0;
    // A finished thread keeps its handle until it is joined, so the previous run's handle is
    // released here before it is overwritten.
    JoinThread(m_hWriteThread);
    const int nWriter = WRITER_PRIORITY;
    m_hWriteThread = ZORB_CreateThread(&nWriter, &CUpgradeProc::WriteFirmwareThread, this);
    if (m_hWriteThread == nullptr) {
        m_bRunning = false;
        return NIVRA_ERR_THREAD_CREATE;
    }
    JoinThread(m_hQueryThread);
    const int nPoller = POLLER_PRIORITY;
    m_hQueryThread = ZORB_CreateThread(&nPoller, &CUpgradeProc::QueryProcessThread, this);
    if (m_hQueryThread == nullptr) {
        m_bRunning = false;
        return NIVRA_ERR_THREAD_CREATE;
    }
    return 0;
}

// While the run is active or has reached 100, gives the progress with the status. A run that
// stopped earlier leaves *pnProgress untouched and does not return 0: stopped at 40 with a zero
// status, it answers NIVRA_ERR_UPGRADE_UNKNOWN.
int32_t CUpgradeProc::GetProcess(int32_t* pnProgress) {
    if (pnProgress == nullptr) return NIVRA_ERR_PARAMETER;
    if (!m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    // Read once, so the value tested below is also the value returned.
    const int32_t nStatus = m_nStatus;
    if (m_bRunning || m_nProgress >= 100) {
        *pnProgress = m_nProgress;
        return nStatus;
    }
    return nStatus != 0 ? nStatus : NIVRA_ERR_UPGRADE_UNKNOWN;
}

unsigned CUpgradeProc::WriteFirmwareThread(void* pArg) {
    CUpgradeProc* pThis = static_cast<CUpgradeProc*>(pArg);
    const char* pFunction = "CUpgradeProc::WriteFirmwareThread";
    NIVRA_LOG(NIVRA_LOG_INFO, pFunction, "", "WriteFirmwareProc Thread Start, ThreadId[%lu]",
              static_cast<unsigned long>(gettid()));
    // A nonzero result stored here is what makes the poller leave its loop.
    pThis->m_nStatus = pThis->WriteFirmwareProc();
    NIVRA_LOG(NIVRA_LOG_INFO, pFunction, "", "WriteFirmwareProc Thread End, ThreadId[%lu], Status[%d]",
              static_cast<unsigned long>(gettid()), pThis->m_nStatus.load());
    return 0;
}

int32_t CUpgradeProc::WriteFirmwareProc() {
    const char* pFunction = "CUpgradeProc::WriteFirmwareProc";
    // Start does not check that an image was read; a run without one fails here, on the writer
    // thread.
    if (m_pFileDataBuf == nullptr || m_nFileDataLen == 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", " err[%d], m_pFileDataBuf[%p], m_nFileDataLen[%d]",
                  NIVRA_ERR_NOT_INITIALIZED, static_cast<void*>(m_pFileDataBuf), static_cast<int>(m_nFileDataLen));
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    const int32_t nRet = m_pUpgrader->WriteFirmware(m_pFileDataBuf, m_nFileDataLen);
    if (nRet != 0) {
        // The poller creates the event on its own thread, so a write that fails early may find
        // none; the status stored afterwards then stops the poller by itself.
        const ZORB_HANDLE hAbort = m_hAbortQuery;
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "",
                  " WriteFirmwareProc will exit, nRet[%d], if abort query event exists[%d] will abort QueryProcessProc",
                  nRet, hAbort != nullptr ? 1 : 0);
        if (hAbort != nullptr) ZORB_SetEvent(hAbort);
    }
    return nRet;
}

unsigned CUpgradeProc::QueryProcessThread(void* pArg) {
    CUpgradeProc* pThis = static_cast<CUpgradeProc*>(pArg);
    const char* pFunction = "CUpgradeProc::QueryProcessThread";
    NIVRA_LOG(NIVRA_LOG_INFO, pFunction, "", "QueryProcessProc Thread Start, ThreadId[%lu]",
              static_cast<unsigned long>(gettid()));
    const int32_t nRet = pThis->QueryProcessProc();
    NIVRA_LOG(NIVRA_LOG_INFO, pFunction, "", "QueryProcessProc Thread End, ThreadId[%lu], Status[%d]",
              static_cast<unsigned long>(gettid()), nRet);
    return 0;
}

int32_t CUpgradeProc::QueryProcessProc() {
    const char* pFunction = "CUpgradeProc::QueryProcessProc";
    // Made in the first run and kept for later ones; the destructor closes it.
    if (m_hAbortQuery == nullptr) {
        m_hAbortQuery = ZORB_CreateEvent(false, false);
        if (m_hAbortQuery == nullptr) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Create AbortQueryThdEvent failed, nRet[0x%x]",
                      NIVRA_ERR_EVENT_CREATE);
            return NIVRA_ERR_EVENT_CREATE;
        }
    }
    int nFailures = 0;
    int32_t nResult = 0;
    while (m_bRunning && m_nStatus == 0) {
        if (nFailures > MAX_FAILED_QUERIES) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Query upgrade progress is wrong with %d times.", nFailures);
            m_bRunning = false;
            break;
        }
        int32_t nValue = 0;
        // A later success overwrites nResult with 0, so a passing failure does not become the
        // status of the run.
        nResult = m_pUpgrader->GetProgress(&nValue);
        if (nResult != 0) {
            ++nFailures;
            NIVRA_LOG(NIVRA_LOG_WARNING, pFunction, "", "Query process error, nRet[%d]., nQueryCount[%d]", nResult,
                      nFailures);
            continue;
        }
        nFailures = 0;
        NIVRA_LOG(NIVRA_LOG_TRACE, pFunction, "", "Device is upgrading, Status[%d], nProcess[%d]", 0, nValue);
        // Progress never goes back within a run: a reading of 35 after 40 leaves 40, and one of
        // 103 is cut to 100 below.
        m_nProgress = std::max(m_nProgress.load(), nValue);
        if (m_nProgress >= 100) {
            m_nProgress = 100;
            m_nStatus = 0;
            break;
        }
        // A signal only cuts the interval short; the loop condition then decides whether to go on.
        // A result that is neither a signal nor a timeout ends the run with GC_ERR_ABORT.
        const uint32_t nWait = ZORB_WaitEvent(m_hAbortQuery, POLL_INTERVAL_MS);
        if (nWait == ZORB_WAIT_TIMEOUT)
            NIVRA_LOG(NIVRA_LOG_DEBUG, pFunction, "", "nWaitResult[%d], nRet[%d]", static_cast<int>(nWait), 0);
        else if (nWait != ZORB_WAIT_OBJECT_0) {
            nResult = GC_ERR_ABORT;
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "nWaitResult[%d], Timeout[%d], nRet[%d]", static_cast<int>(nWait),
                      static_cast<int>(POLL_INTERVAL_MS), nResult);
            break;
        }
    }
    m_bRunning = false;
    // Only a failure is stored, as a zero here would wipe out an error left by the writer.
    if (nResult != 0) m_nStatus = nResult;
    // Called after failures as well as success, with the running flag already cleared, so that
    // GetProcess gives the outcome. It runs on the poller thread: calling Start or destroying the
    // object from it would make the thread wait for itself.
    if (m_pfnFinished != nullptr) {
        m_pfnFinished(m_pUser);
        NIVRA_LOG(NIVRA_LOG_INFO, pFunction, "", "Upgrade Finished, nRet[%d]", m_nStatus.load());
    }
    return m_nStatus;
}
