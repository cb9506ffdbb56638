#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "modbus/modbus_client_port.h"
#include "modbus/modbus_factory.h"
#include "modbus/modbus_settings.h"
#include "modbus/modbus_status.h"

// A client port of the given type on 127.0.0.1:port.
inline ModbusClientPort* makeNetClientPort(int type, int port, bool blocking, uint32_t timeoutMs = 1000) {
    const ModbusNetSettings settings{"127.0.0.1", static_cast<uint16_t>(port), timeoutMs};
    return ModbusMakeClientPort(type, &settings, blocking);
}

// A client port of the given type (Asc or Rtu) on a serial device, 115200 8N1.
inline ModbusClientPort* makeSerialClientPort(int type, const std::string& device, bool blocking,
                                              uint32_t timeoutMs = 1000) {
    const ModbusSerialSettings settings{
        device.c_str(), 115200, 8, ModbusParity::NoParity, ModbusStopBits::OneStop, ModbusFlowControl::NoFlowControl,
        timeoutMs,      20};
    return ModbusMakeClientPort(type, &settings, blocking);
}

// Repeats a call while it answers StatusProcessing, as a non-blocking caller does.
template <typename Call>
ModbusStatus untilDone(Call call, int limitMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    ModbusStatus status = call();
    while (ModbusIsProcessing(status) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        status = call();
    }
    return status;
}
