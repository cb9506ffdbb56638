// The built producer loaded and its first interface opened, as a consumer's benchmark starts.
#pragma once

#include "producer/producer_library.h"

struct OpenRoad {
    OpenRoad() {
        lib.GCInitLib();
        lib.OpenFirstInterface(&hSystem, &hIface);
    }
    ~OpenRoad() { lib.GCCloseLib(); }

    ProducerLibrary lib;
    void* hSystem = nullptr;
    void* hIface = nullptr;
};
