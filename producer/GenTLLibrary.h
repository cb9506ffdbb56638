// The library's process-wide state behind the exports: initialisation, the driver library
// object and its lock.
#pragma once

#include "DriverLayer/LightController/DriverProxy.h"
#include "Tools/ZorbThread.h"

extern CDriverLib* g_hDriverLib;

// Taken by initialisation, close and every enumeration of the cards.
ZORB_LOCK* GetDriverLock();
bool IsLibraryInitialised();
// True once the library's statics are going: at process exit, or when it is unloaded.
bool IsLibraryUnloading();

int32_t NIVRA_GenTL_GCInitLib();
int32_t NIVRA_GenTL_GCCloseLib();
