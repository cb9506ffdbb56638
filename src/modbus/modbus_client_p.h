/*
 * Holds the unit number and the client port that a ModbusClient uses for its requests.
 */
#pragma once

#include <cstdint>

#include "modbus/modbus_object_p.h"

class ModbusClientPort;

class ModbusClientPrivate : public ModbusObjectPrivate {
public:
    ModbusClientPrivate(uint8_t unit, ModbusClientPort* port) : unit(unit), port(port) {}

    uint8_t unit;
    ModbusClientPort* port;  // not owned
};
