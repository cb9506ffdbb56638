#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "comm/io_engine.h"

// The stand-alone one-shot PLC read test of the diagnostics window, on a private engine.
struct HmiPlcReadTest {
    bool active = false;
    bool standalone = false;
    int device_id = 0;
    int tag_id = 0;
    std::int64_t started_ns = 0;
    std::string result;
    std::unique_ptr<hmi::IoEngine> engine;

    // Stops and releases the private engine and forgets the test.
    void Reset();
};
