#include "GenTLLibrary.h"

#include "GenTLEvent.h"
#include "HandleFactory/HandleFactory.h"
#include "LibLightController/LCDriverLink.h"
#include "LibLightController/LCRequestBound.h"
#include "LibLightController/LCSocketLink.h"
#include "LibLightController/LibLightController.h"
#include "Logger/NivraLog.h"
#include "Logger/ProducerLogSetup.h"
#include "Tools/CacheXmlToFile.h"
#include "Tools/MappingProtection.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

CDriverLib* g_hDriverLib = nullptr;

namespace {

std::atomic<bool> g_bInitialised{false};
// Set, under the count lock, while the last GCCloseLib waits for the calls in flight and closes:
// new calls are refused, and GCInitLib waits for the close to end.
std::atomic<bool> g_bClosing{false};
std::atomic<int32_t> g_nCallsInFlight{0};
// Guarded by the driver lock.
bool g_bLoggerReady = false;
bool g_bUnloading = false;
// Guarded by the count lock.
int32_t g_nOpenCount = 0;
// How long the last GCCloseLib waits for other threads' calls before it answers busy.
const int CLOSE_WAIT_MS = 10000;
// How long a close waits for the calls on an event it removes.
const int EVENT_LEAVE_WAIT_MS = 5000;
std::mutex g_countLock;
// Woken when a last close ends, for the GCInitLib calls that wait for it.
std::condition_variable g_closeEnded;

// Lives as long as the library stays loaded, and goes with it.
struct DRIVER_LOCK {
    DRIVER_LOCK() { ZORB_InitLock(&lock); }
    ~DRIVER_LOCK() { ZORB_DestroyLock(&lock); }
    DRIVER_LOCK(const DRIVER_LOCK&) = delete;
    DRIVER_LOCK& operator=(const DRIVER_LOCK&) = delete;
    ZORB_LOCK lock;
};

// What the last GCCloseLib does: the logger stops, every handle goes, the driver library closes.
void CloseLibrary() {
    NIVRA_LOG_DestroyLogger();
    CHandleFactory::GetInstance().DestroyAll();
    {
        CZorbLockGuard driverGuard(GetDriverLock());
        // Gone from the global in one step before it is closed: a copy of the process made
        // meanwhile (fork) has either the whole object or none.
        CDriverLib* pDriverLib = g_hDriverLib;
        g_hDriverLib = nullptr;
        if (pDriverLib != nullptr) pDriverLib->DeInit();
        delete pDriverLib;
    }
    g_bInitialised = false;
}

// A consumer may fork at any time: what the library's threads hold stays still while the process
// is copied (taken in the order the calls take them), and the child starts with nothing of the
// parent's: no handles, events, connections, logger or calls in flight. None of these is held
// while the driver is asked, so a fork never waits for the driver: the driver lock, which a
// listing holds through its requests, is not taken.
void ForkPrepare() {
    LibLC_ForkPrepare();
    g_countLock.lock();
    GetEventList().lock.lock();
    CHandleFactory::GetInstance().ForkPrepare();
    // A close writing a description to the disk cache holds the cache's locks meanwhile.
    CFileUtils::GetInstance().ForkPrepare();
    LC_SocketLinkForkPrepare();
    NIVRA_LOG_ForkPrepare();
    MappingProtectionForkPrepare();
}

void ForkParent() {
    MappingProtectionForkParent();
    NIVRA_LOG_ForkParent();
    LC_SocketLinkForkParent();
    CFileUtils::GetInstance().ForkParent();
    CHandleFactory::GetInstance().ForkParent();
    GetEventList().lock.unlock();
    g_countLock.unlock();
    LibLC_ForkParent();
}

void ForkChild() {
    MappingProtectionForkChild();
    NIVRA_LOG_ForkChild();
    LC_SocketLinkForkChild();
    CFileUtils::GetInstance().ForkChild();
    CHandleFactory::GetInstance().ForkChild();
    GetEventList().events.clear();
    GetEventList().lock.unlock();
    g_nCallsInFlight = 0;
    // A last close under way in the parent has no thread here: the child's library is closed.
    if (g_bClosing) {
        g_bClosing = false;
        g_bInitialised = false;
    }
    new (&g_closeEnded) std::condition_variable;
    g_countLock.unlock();
    LibLC_ForkChild();
    // A thread of the parent may hold the recursive driver lock: the child's is made anew.
    ZORB_InitLock(GetDriverLock());
}

// A consumer may end, or unload the library, without GCCloseLib: what it left open is closed when
// the library's statics go, and no thread of the library outlives its code. The statics this close
// needs are made first, so they are destroyed after it.
struct LIBRARY_TEARDOWN {
    LIBRARY_TEARDOWN() {
        CHandleFactory::GetInstance();
        GetEventList();
        GetDriverLock();
        CFileUtils::GetInstance();
        LC_SystemDriverLink();
        MappingProtectionMakeStatics();
        // Unregistered by the C library when the library is unloaded.
        pthread_atfork(ForkPrepare, ForkParent, ForkChild);
    }
    ~LIBRARY_TEARDOWN() {
        g_bUnloading = true;
        if (g_bInitialised) CloseLibrary();
    }
    LIBRARY_TEARDOWN(const LIBRARY_TEARDOWN&) = delete;
    LIBRARY_TEARDOWN& operator=(const LIBRARY_TEARDOWN&) = delete;
};

}  // namespace

ZORB_LOCK* GetDriverLock() {
    static DRIVER_LOCK driverLock;
    return &driverLock.lock;
}

bool IsLibraryInitialised() { return g_bInitialised.load() && !g_bClosing.load(); }

LIBRARY_CALL::LIBRARY_CALL() { ++g_nCallsInFlight; }

LIBRARY_CALL::~LIBRARY_CALL() { --g_nCallsInFlight; }

bool IsLibraryUnloading() { return g_bUnloading; }

GENTL_EVENT_LIST& GetEventList() {
    static GENTL_EVENT_LIST list;
    return list;
}

void AddToEventList(IGenTLEvent* pEvent) {
    GENTL_EVENT_LIST& list = GetEventList();
    std::lock_guard<std::mutex> guard(list.lock);
    pEvent->bLeaving = false;
    list.events.push_back(pEvent);
}

bool InEventList(IGenTLEvent* pEvent) {
    GENTL_EVENT_LIST& list = GetEventList();
    std::lock_guard<std::mutex> guard(list.lock);
    return std::find(list.events.begin(), list.events.end(), pEvent) != list.events.end();
}

IGenTLEvent* AcquireEvent(const void* hEvent) {
    if (hEvent == nullptr) return nullptr;
    GENTL_EVENT_LIST& list = GetEventList();
    std::lock_guard<std::mutex> guard(list.lock);
    for (IGenTLEvent* pEvent : list.events) {
        if (pEvent != hEvent) continue;
        ++pEvent->nUsers;
        return pEvent;
    }
    return nullptr;
}

void ReleaseEvent(IGenTLEvent* pEvent) { --pEvent->nUsers; }

bool RemoveFromEventList(IGenTLEvent* pEvent) {
    {
        GENTL_EVENT_LIST& list = GetEventList();
        std::lock_guard<std::mutex> guard(list.lock);
        pEvent->bLeaving = true;
        list.events.remove(pEvent);
    }
    // A call may find the object just before it leaves and start its wait after a wake-up: the
    // wake-up is repeated until every call has left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EVENT_LEAVE_WAIT_MS);
    while (pEvent->nUsers.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            NIVRA_LOG(NIVRA_LOG_ERROR, "RemoveFromEventList", "", "Event still used by %d calls, it is kept",
                      pEvent->nUsers.load());
            return false;
        }
        pEvent->WakeUsers();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {

// The driver library object and the logger, made once for all the opens that follow.
int32_t SetUpLibrary() {
    CZorbLockGuard driverGuard(GetDriverLock());
    if (g_hDriverLib == nullptr) {
        CDriverLib* pDriverLib = new (std::nothrow) CDriverLib();
        if (pDriverLib == nullptr) return NIVRA_ERR_RESOURCE;
        // Set up before the global shows it, in one step (see CloseLibrary).
        const int32_t nRet = pDriverLib->Init();
        g_hDriverLib = pDriverLib;
        if (nRet != 0) return nRet;
    }
    if (!g_bLoggerReady) g_bLoggerReady = SetUpProducerLogger();
    g_bInitialised = true;
    return 0;
}

}  // namespace

// During the last GCCloseLib this waits for the close to end, then opens the library anew.
int32_t NIVRA_GenTL_GCInitLib() {
    static LIBRARY_TEARDOWN teardown;
    {
        std::unique_lock<std::mutex> lock(g_countLock);
        if (g_bClosing) {
            // The close waits for the calls in flight: this one leaves their number while it waits,
            // touching nothing the close frees.
            --g_nCallsInFlight;
            g_closeEnded.wait(lock, [] { return !g_bClosing.load(); });
            ++g_nCallsInFlight;
        }
        // Counted before the library is set up: no close from now on is the last.
        ++g_nOpenCount;
    }
    const int32_t nRet = SetUpLibrary();
    if (nRet != 0) {
        std::lock_guard<std::mutex> guard(g_countLock);
        --g_nOpenCount;
    }
    return nRet;
}

namespace {

// Waits until the calling GCCloseLib is the only call left, waking the calls that wait for card
// events meanwhile; false when others are still inside after the bounded wait.
bool WaitForOtherCalls() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CLOSE_WAIT_MS);
    while (g_nCallsInFlight.load() > 1) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        {
            GENTL_EVENT_LIST& list = GetEventList();
            std::lock_guard<std::mutex> guard(list.lock);
            for (IGenTLEvent* pEvent : list.events) pEvent->WakeUsers();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

namespace {

// The last close has ended, the library closed or (bKept) left open.
void EndClose(bool bKept) {
    std::lock_guard<std::mutex> guard(g_countLock);
    if (bKept) ++g_nOpenCount;
    g_bClosing = false;
    g_closeEnded.notify_all();
}

}  // namespace

// Against a driver that stopped answering: the wait for other threads' calls (10 s at most), then
// one request's limit in all for closing every handle (see IFClose).
int32_t NIVRA_GenTL_GCCloseLib() {
    {
        // Whether this close is the last, and the closing flag, are decided in one step.
        std::lock_guard<std::mutex> guard(g_countLock);
        if (!IsLibraryInitialised() || g_nOpenCount == 0) return NIVRA_ERR_NOT_INITIALIZED;
        if (--g_nOpenCount > 0) return 0;
        g_bClosing = true;
    }
    // The counter is raised by a call before it tests the flag, so a call either sees the close
    // and leaves, or is counted and waited for.
    if (!WaitForOtherCalls()) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "GenTL::GCCloseLib", "", "Calls still running, nCalls[%d], nRet[%#x]",
                  g_nCallsInFlight.load() - 1, NIVRA_ERR_BUSY);
        EndClose(true);
        return NIVRA_ERR_BUSY;
    }
    {
        const CLCRequestBound bound;
        CloseLibrary();
    }
    EndClose(false);
    return 0;
}
