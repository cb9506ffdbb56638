#pragma once

#include <cstdint>

#include "modbus/modbus_object.h"
#include "modbus/modbus_status.h"

class ModbusClientPort;
class ModbusClientPrivate;

// One unit (station) bound to a client port. Several clients may share a client port; it
// serves one of them at a time, the others get StatusProcessing until it is free. The client
// neither owns nor touches its client port on destruction.
class ModbusClient : public ModbusObject {
public:
    ModbusClient(uint8_t unit, ModbusClientPort* port);

    // Applies to the following requests; a request in flight keeps its unit.
    void setUnit(uint8_t unit);
    ModbusClientPort* port() const;
    // The text of the client port's last failure, shared by every client of that client port.
    const char* lastErrorText() const;

    // One byte per coil or input, 0 or 1, first one first.
    ModbusStatus readCoilsUnpacked(uint16_t offset, uint16_t count, uint8_t* values);
    ModbusStatus readDiscreteInputsUnpacked(uint16_t offset, uint16_t count, uint8_t* values);
    // Register values in host order.
    ModbusStatus readHoldingRegisters(uint16_t offset, uint16_t count, uint16_t* values);
    ModbusStatus readInputRegisters(uint16_t offset, uint16_t count, uint16_t* values);
    ModbusStatus writeSingleCoil(uint16_t offset, bool value);
    ModbusStatus writeSingleRegister(uint16_t offset, uint16_t value);
    ModbusStatus writeMultipleRegisters(uint16_t offset, uint16_t count, const uint16_t* values);

private:
    ModbusClientPrivate* d() const;
};
