// The library's process-wide state behind the exports: initialisation, the driver library
// object and its lock.
#pragma once

#include "DriverLayer/LightController/DriverProxy.h"
#include "Tools/ZorbThread.h"

extern CDriverLib* g_hDriverLib;

// Taken by initialisation, close and every enumeration of the cards.
ZORB_LOCK* GetDriverLock();
// Initialised, and not being closed by the last GCCloseLib.
bool IsLibraryInitialised();
// True once the library's statics are going: at process exit, or when it is unloaded.
bool IsLibraryUnloading();

// One export call in flight, from its start to its return: the last GCCloseLib waits for the
// others before it frees what they may use.
struct LIBRARY_CALL {
    LIBRARY_CALL();
    ~LIBRARY_CALL();
    LIBRARY_CALL(const LIBRARY_CALL&) = delete;
    LIBRARY_CALL& operator=(const LIBRARY_CALL&) = delete;
};

int32_t NIVRA_GenTL_GCInitLib();
int32_t NIVRA_GenTL_GCCloseLib();
