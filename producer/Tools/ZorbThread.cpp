/*
 * Wraps pthreads, a recursive mutex and a condition variable behind opaque pointers. A thread
 * handle owns a heap block from which the new thread reads its entry and argument, so the block
 * lives until the thread is joined, and ZORB_CloseThread must end a handle even after
 * ZORB_WaitThread. An event is a flag guarded by its own mutex; the waits test that flag, not the
 * wake-up itself.
 */
#include "Tools/ZorbThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <new>

namespace {
// Indexed by priority 0 to 5: index 2 is the normal niceness 0, index 4 gives -10 and index 5
// gives -15.
const int kNiceByPriority[] = {10, 5, 0, -5, -10, -15};
const int kHighestPriority = 4;

struct ZorbThread {
    pthread_t thread;
    ZORB_THREAD_ENTRY pfnEntry;
    void* pArg;
    int nNice;
    // Set once the thread is joined, since a pthread may be joined only once; it keeps
    // ZORB_CloseThread from joining after ZORB_WaitThread.
    bool bJoined;
};

// Runs on the new thread, because gettid() must name that thread: on Linux a niceness set for a
// thread id applies to that thread alone. The entry's return value is dropped.
void* ThreadTrampoline(void* pRaw) {
    ZorbThread* pThread = static_cast<ZorbThread*>(pRaw);
    // Raising a priority needs a privilege; without it the thread runs at the normal one.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), pThread->nNice);
    pThread->pfnEntry(pThread->pArg);
    return nullptr;
}

struct ZorbEvent {
    std::mutex mutex;
    std::condition_variable signal;
    bool bManualReset;
    bool bSignalled;
};
}  // namespace

// Does not check its index: a caller must keep it within 0 to 5, as ZORB_CreateThread does before
// calling.
int ZORB_NiceOfPriority(int nPriority) { return kNiceByPriority[nPriority]; }

ZORB_HANDLE ZORB_CreateThread(const int* pnPriority, ZORB_THREAD_ENTRY pfnEntry, void* pArg) {
    const int nPriority = pnPriority ? *pnPriority : kHighestPriority;
    // An index the system cannot take refuses the thread before it starts, so a null result
    // always means that nothing runs.
    if (nPriority < 0 || nPriority > 5 || pfnEntry == nullptr) {
        return nullptr;
    }
    ZorbThread* pThread = new (std::nothrow) ZorbThread{{}, pfnEntry, pArg, ZORB_NiceOfPriority(nPriority), false};
    if (pThread == nullptr) {
        return nullptr;
    }
    // No thread started, so nothing else refers to the block and it is freed here.
    if (pthread_create(&pThread->thread, nullptr, ThreadTrampoline, pThread) != 0) {
        delete pThread;
        return nullptr;
    }
    return pThread;
}

int ZORB_WaitThread(ZORB_HANDLE hThread) {
    ZorbThread* pThread = static_cast<ZorbThread*>(hThread);
    if (pThread != nullptr && !pThread->bJoined) {
        pthread_join(pThread->thread, nullptr);
        pThread->bJoined = true;
    }
    return 0;
}

int ZORB_CloseThread(ZORB_HANDLE hThread) {
    ZorbThread* pThread = static_cast<ZorbThread*>(hThread);
    if (pThread == nullptr) {
        return 0;
    }
    if (!pThread->bJoined) {
        // The data block belongs to the trampoline until the thread ends.
        pthread_join(pThread->thread, nullptr);
    }
    delete pThread;
    return 0;
}

void ZORB_InitLock(ZORB_LOCK* pLock) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so the owner may lock again, with one unlock due for each lock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_t* pMutex = new pthread_mutex_t;
    pthread_mutex_init(pMutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    pLock->pImpl = pMutex;
}

void ZORB_DestroyLock(ZORB_LOCK* pLock) {
    pthread_mutex_t* pMutex = static_cast<pthread_mutex_t*>(pLock->pImpl);
    if (pMutex != nullptr) {
        pthread_mutex_destroy(pMutex);
        delete pMutex;
        pLock->pImpl = nullptr;
    }
}

void ZORB_Lock(ZORB_LOCK* pLock) { pthread_mutex_lock(static_cast<pthread_mutex_t*>(pLock->pImpl)); }

void ZORB_Unlock(ZORB_LOCK* pLock) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(pLock->pImpl)); }

bool ZORB_LockWhile(ZORB_LOCK* pLock, const std::function<bool()>& bKeepWaiting) {
    if (pLock == nullptr) return false;
    pthread_mutex_t* pMutex = static_cast<pthread_mutex_t*>(pLock->pImpl);
    if (!bKeepWaiting) return pthread_mutex_lock(pMutex) == 0;
    // The timed lock every thread checker knows takes its end on the wall clock.
    const long SLICE_NS = 10 * 1000000L;
    // The lock is tried for one slice before bKeepWaiting is first asked, so a free lock is taken
    // even if the answer would be false.
    do {
        timespec end = {};
        clock_gettime(CLOCK_REALTIME, &end);
        end.tv_nsec += SLICE_NS;
        // Carries into the seconds, as tv_nsec must stay below 1000000000: 995000000 + 10000000
        // becomes 5000000 and one second more.
        if (end.tv_nsec >= 1000000000L) {
            end.tv_nsec -= 1000000000L;
            ++end.tv_sec;
        }
        int nRet = 0;
        while ((nRet = pthread_mutex_timedlock(pMutex, &end)) == EINTR) {
        }
        if (nRet == 0) return true;
        if (nRet != ETIMEDOUT) return false;
    } while (bKeepWaiting());
    return false;
}

ZORB_HANDLE ZORB_CreateEvent(bool bManualReset, bool bInitialState) {
    ZorbEvent* pEvent = new (std::nothrow) ZorbEvent;
    if (pEvent != nullptr) {
        pEvent->bManualReset = bManualReset;
        pEvent->bSignalled = bInitialState;
    }
    return pEvent;
}

int ZORB_SetEvent(ZORB_HANDLE hEvent) {
    ZorbEvent* pEvent = static_cast<ZorbEvent*>(hEvent);
    if (pEvent == nullptr) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(pEvent->mutex);
        pEvent->bSignalled = true;
    }
    // A manual event stays set until it is reset, so all waiters may go; an automatic one serves a
    // single wait, so waking one is enough.
    if (pEvent->bManualReset) {
        pEvent->signal.notify_all();
    } else {
        pEvent->signal.notify_one();
    }
    return 1;
}

int ZORB_ResetEvent(ZORB_HANDLE hEvent) {
    ZorbEvent* pEvent = static_cast<ZorbEvent*>(hEvent);
    if (pEvent == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(pEvent->mutex);
    pEvent->bSignalled = false;
    return 1;
}

uint32_t ZORB_WaitEvent(ZORB_HANDLE hEvent, uint32_t nTimeoutMs) {
    ZorbEvent* pEvent = static_cast<ZorbEvent*>(hEvent);
    if (pEvent == nullptr) {
        return ZORB_WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(pEvent->mutex);
    // The predicate tests the flag under the mutex, so a set made before the wait counts and a
    // spurious wake-up does not.
    const bool bSignalled = nTimeoutMs == 0xFFFFFFFF
                                ? (pEvent->signal.wait(lock, [pEvent] { return pEvent->bSignalled; }), true)
                                : pEvent->signal.wait_for(lock, std::chrono::milliseconds(nTimeoutMs),
                                                          [pEvent] { return pEvent->bSignalled; });
    if (!bSignalled) {
        return ZORB_WAIT_TIMEOUT;
    }
    // Cleared under the same lock as the test, so one set serves one wait; two sets with no wait
    // between them also serve only one.
    if (!pEvent->bManualReset) {
        pEvent->bSignalled = false;
    }
    return ZORB_WAIT_OBJECT_0;
}

int ZORB_CloseEvent(ZORB_HANDLE hEvent) {
    ZorbEvent* pEvent = static_cast<ZorbEvent*>(hEvent);
    if (pEvent == nullptr) {
        return 0;
    }
    delete pEvent;
    return 1;
}

int ZORB_GetLastError() { return errno; }
