/*
 * Keeps one constant set of default serial settings and one of network settings, handing out
 * references that stay valid throughout the run.
 */
#include "modbus/modbus_settings.h"

const ModbusSerialSettings& ModbusDefaultSerialSettings() {
    static const ModbusSerialSettings defaults{
        "COM1", 9600, 8, ModbusParity::NoParity, ModbusStopBits::OneStop, ModbusFlowControl::NoFlowControl, 1000, 50};
    return defaults;
}

namespace {
constexpr ModbusNetSettings kDefaultNetSettings{"localhost", 502, 3000};
}

const ModbusNetSettings& ModbusDefaultNetSettings() { return kDefaultNetSettings; }
