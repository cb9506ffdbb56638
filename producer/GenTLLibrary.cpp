#include "GenTLLibrary.h"

#include "GenTLEvent.h"
#include "HandleFactory/HandleFactory.h"
#include "LibLightController/LCDriverLink.h"
#include "Logger/NivraLog.h"
#include "Logger/ProducerLogSetup.h"
#include "Tools/CacheXmlToFile.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

CDriverLib* g_hDriverLib = nullptr;

namespace {

bool g_bInitialised = false;
bool g_bLoggerReady = false;
bool g_bUnloading = false;
int32_t g_nOpenCount = 0;
// How long a close waits for the calls on an event it removes.
const int EVENT_LEAVE_WAIT_MS = 5000;
std::mutex g_countLock;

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
    ZORB_Lock(GetDriverLock());
    if (g_hDriverLib != nullptr) g_hDriverLib->DeInit();
    delete g_hDriverLib;
    g_hDriverLib = nullptr;
    ZORB_Unlock(GetDriverLock());
    g_bInitialised = false;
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

bool IsLibraryInitialised() { return g_bInitialised; }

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

int32_t NIVRA_GenTL_GCInitLib() {
    static LIBRARY_TEARDOWN teardown;
    if (g_hDriverLib == nullptr) {
        ZORB_Lock(GetDriverLock());
        if (g_hDriverLib == nullptr) {
            g_hDriverLib = new (std::nothrow) CDriverLib();
            if (g_hDriverLib == nullptr) {
                ZORB_Unlock(GetDriverLock());
                return NIVRA_ERR_RESOURCE;
            }
            const int32_t nRet = g_hDriverLib->Init();
            if (nRet != 0) {
                ZORB_Unlock(GetDriverLock());
                return nRet;
            }
        }
        ZORB_Unlock(GetDriverLock());
    }
    if (!g_bLoggerReady) g_bLoggerReady = SetUpProducerLogger();
    g_bInitialised = true;
    std::lock_guard<std::mutex> guard(g_countLock);
    ++g_nOpenCount;
    return 0;
}

int32_t NIVRA_GenTL_GCCloseLib() {
    if (!g_bInitialised) return NIVRA_ERR_NOT_INITIALIZED;
    {
        std::lock_guard<std::mutex> guard(g_countLock);
        if (--g_nOpenCount > 0) return 0;
    }
    CloseLibrary();
    return 0;
}
