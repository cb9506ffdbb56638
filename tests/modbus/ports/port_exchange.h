#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "modbus/modbus_net_port.h"
#include "modbus/modbus_status.h"

// Drives a port the way the request engine does, for blocking and non-blocking ports alike.

// Repeats op while it answers processing (bounded, so a hung port fails the test).
template <typename Op>
ModbusStatus Finish(Op op) {
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const ModbusStatus status = op();
        if (status != StatusProcessing) return status;
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return StatusProcessing;
}

struct Answer {
    ModbusStatus status = StatusUncertain;  // of the first step that failed, or of the decode
    uint8_t unit = 0;
    uint8_t function = 0;
    std::vector<uint8_t> data;
};

// Opens when needed, sends one request and reads and decodes its answer.
Answer Exchange(ModbusPort& port, uint8_t unit, uint8_t function, const std::vector<uint8_t>& request,
                uint16_t room = 256);

// A network port of the type for 127.0.0.1:port.
std::unique_ptr<ModbusNetPort> MakeLoopbackPort(int type, uint16_t port, bool blocking, uint32_t timeout);
