#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "comm/io_engine.h"
#include "model/records/device_records.h"
#include "model/records/tag_record.h"

// The one-shot read-only PLC read test of the diagnostics window. While communication runs it
// waits for the running engine's next reading; otherwise (standalone) it polls the one tag on a
// private engine that lives only until the test ends.
struct HmiPlcReadTest {
    bool active = false;
    bool standalone = false;
    int device_id = 0;
    int tag_id = 0;
    std::int64_t started_ns = 0;
    std::string result;
    bool last_ok = false;
    std::unique_ptr<hmi::IoEngine> engine;

    // Drops a test in progress without a result (a replaced project): the private engine is
    // stopped and released, the result forgotten. The chosen device and tag stay; the window
    // chooses again when they no longer fit.
    void Reset();
};

// How long a test waits for its reading: 2 × timeout + 3 × poll interval, within 2.5 s to 10 s.
std::int64_t PlcReadTestLimitMs(const HmiDevice& device);
// The route of the device for the log line: "COM3 19200/8/E/1 station=1" for Modbus RTU,
// "host:port station=N" otherwise; empty without a device.
std::string PlcReadTestRoute(const HmiDevice* device);
// The value of a reading as the result text shows it: the text of a String tag, else "%f".
std::string PlcReadValueText(const HmiTag& tag, const hmi::TagReading& reading);
