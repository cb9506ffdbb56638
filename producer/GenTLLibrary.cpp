#include "GenTLLibrary.h"

#include "GenTLEvent.h"
#include "HandleFactory/HandleFactory.h"
#include "Logger/NivraLog.h"
#include "Logger/ProducerLogSetup.h"

#include <mutex>
#include <new>

CDriverLib* g_hDriverLib = nullptr;

namespace {

bool g_bInitialised = false;
bool g_bLoggerReady = false;
int32_t g_nOpenCount = 0;
std::mutex g_countLock;

// Lives as long as the library stays loaded, and goes with it.
struct DRIVER_LOCK
{
    DRIVER_LOCK() { ZORB_InitLock(&lock); }
    ~DRIVER_LOCK() { ZORB_DestroyLock(&lock); }
    DRIVER_LOCK(const DRIVER_LOCK&) = delete;
    DRIVER_LOCK& operator=(const DRIVER_LOCK&) = delete;
    ZORB_LOCK lock;
};

}  // namespace

ZORB_LOCK* GetDriverLock()
{
    static DRIVER_LOCK driverLock;
    return &driverLock.lock;
}

bool IsLibraryInitialised()
{
    return g_bInitialised;
}

GENTL_EVENT_LIST& GetEventList()
{
    static GENTL_EVENT_LIST list;
    return list;
}

int32_t NIVRA_GenTL_GCInitLib()
{
    if (g_hDriverLib == nullptr)
    {
        ZORB_Lock(GetDriverLock());
        if (g_hDriverLib == nullptr)
        {
            g_hDriverLib = new (std::nothrow) CDriverLib();
            if (g_hDriverLib == nullptr)
            {
                ZORB_Unlock(GetDriverLock());
                return NIVRA_ERR_RESOURCE;
            }
            const int32_t nRet = g_hDriverLib->Init();
            if (nRet != 0)
            {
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

int32_t NIVRA_GenTL_GCCloseLib()
{
    if (!g_bInitialised) return NIVRA_ERR_NOT_INITIALIZED;
    {
        std::lock_guard<std::mutex> guard(g_countLock);
        if (--g_nOpenCount > 0) return 0;
    }
    NIVRA_LOG_DestroyLogger();
    CHandleFactory::GetInstance().DestroyAll();
    ZORB_Lock(GetDriverLock());
    if (g_hDriverLib != nullptr) g_hDriverLib->DeInit();
    delete g_hDriverLib;
    g_hDriverLib = nullptr;
    ZORB_Unlock(GetDriverLock());
    g_bInitialised = false;
    return 0;
}
