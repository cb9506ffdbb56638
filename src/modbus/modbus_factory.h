#pragma once

#include <cstdint>

class ModbusPort;
class ModbusClientPort;
class ModbusClient;

// type is a ModbusPortType; settings points to the ModbusSerialSettings (types 0, 1) or
// ModbusNetSettings (types 2..7) record, which is copied. A type outside 0..7 gives null.
ModbusPort* ModbusMakePort(int type, const void* settings, bool blocking);

// A new client port that owns a new port; null for a type outside 0..7.
ModbusClientPort* ModbusMakeClientPort(int type, const void* settings, bool blocking);

// A new client for the unit on a new client port (ModbusClient::port); the caller deletes
// both. Null for a type outside 0..7.
ModbusClient* ModbusMakeClient(uint8_t unit, int type, const void* settings, bool blocking);
