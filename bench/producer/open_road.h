// The built producer loaded and its first interface opened, as a consumer's benchmark starts.
#pragma once

#include "producer/producer_library.h"

struct OpenRoad {
    OpenRoad() {
        lib.GCInitLib();
        lib.TLOpen(&hSystem);
        uint8_t bChanged = 0;
        lib.TLUpdateInterfaceList(hSystem, &bChanged, 1000);
        char id[64] = {};
        size_t nSize = sizeof id;
        lib.TLGetInterfaceID(hSystem, 0, id, &nSize);
        lib.TLOpenInterface(hSystem, id, &hIface);
    }
    ~OpenRoad() { lib.GCCloseLib(); }

    ProducerLibrary lib;
    void* hSystem = nullptr;
    void* hIface = nullptr;
};
