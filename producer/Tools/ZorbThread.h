// Threads, locks and events of the producer's portability layer.
#pragma once

#include <cstdint>
#include <functional>

typedef void* ZORB_HANDLE;
typedef unsigned (*ZORB_THREAD_ENTRY)(void* pArg);

// Priority index: 0 lowest .. 5 time critical; a null pointer means highest (4).
ZORB_HANDLE ZORB_CreateThread(const int* pnPriority, ZORB_THREAD_ENTRY pfnEntry, void* pArg);
int ZORB_WaitThread(ZORB_HANDLE hThread);
int ZORB_CloseThread(ZORB_HANDLE hThread);

// A recursive in-process lock.
struct ZORB_LOCK {
    void* pImpl;
};
void ZORB_InitLock(ZORB_LOCK* pLock);
void ZORB_DestroyLock(ZORB_LOCK* pLock);
void ZORB_Lock(ZORB_LOCK* pLock);
void ZORB_Unlock(ZORB_LOCK* pLock);
// Takes the lock, waiting for it while bKeepWaiting says so (asked every few milliseconds; an
// empty one waits without end); false when it gave up, and for a null lock.
bool ZORB_LockWhile(ZORB_LOCK* pLock, const std::function<bool()>& bKeepWaiting);

// Holds a lock for one scope; a null lock is not taken.
class CZorbLockGuard {
public:
    explicit CZorbLockGuard(ZORB_LOCK* pLock) : m_pLock(pLock) {
        if (m_pLock != nullptr) ZORB_Lock(m_pLock);
    }
    ~CZorbLockGuard() {
        if (m_pLock != nullptr) ZORB_Unlock(m_pLock);
    }
    CZorbLockGuard(const CZorbLockGuard&) = delete;
    CZorbLockGuard& operator=(const CZorbLockGuard&) = delete;

private:
    ZORB_LOCK* m_pLock;
};

// Holds a lock for one scope when it was taken before its waiter gave up.
class CZorbLockWhileGuard {
public:
    CZorbLockWhileGuard(ZORB_LOCK* pLock, const std::function<bool()>& bKeepWaiting)
        : m_pLock(ZORB_LockWhile(pLock, bKeepWaiting) ? pLock : nullptr) {}
    ~CZorbLockWhileGuard() {
        if (m_pLock != nullptr) ZORB_Unlock(m_pLock);
    }
    CZorbLockWhileGuard(const CZorbLockWhileGuard&) = delete;
    CZorbLockWhileGuard& operator=(const CZorbLockWhileGuard&) = delete;
    bool Held() const { return m_pLock != nullptr; }

private:
    ZORB_LOCK* m_pLock;
};

const uint32_t ZORB_WAIT_OBJECT_0 = 0;
const uint32_t ZORB_WAIT_TIMEOUT = 258;
const uint32_t ZORB_WAIT_FAILED = 0xFFFFFFFF;

ZORB_HANDLE ZORB_CreateEvent(bool bManualReset, bool bInitialState);
int ZORB_SetEvent(ZORB_HANDLE hEvent);
int ZORB_ResetEvent(ZORB_HANDLE hEvent);
uint32_t ZORB_WaitEvent(ZORB_HANDLE hEvent, uint32_t nTimeoutMs);
int ZORB_CloseEvent(ZORB_HANDLE hEvent);

// The calling thread's last system error code.
int ZORB_GetLastError();

// The niceness a priority index stands for, as the thread asks the system for it.
int ZORB_NiceOfPriority(int nPriority);
