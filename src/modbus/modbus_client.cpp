/*
 * Forwards requests to the client port, adding the stored unit and the client itself as the
 * requester. That pointer is how the client port tells its users apart, so a request still in
 * progress is carried on by calling again on the same ModbusClient. The client port must be
 * non-null and still alive at each request and at lastErrorText, because these go straight through
 * the pointer.
 */
#include "modbus/modbus_client.h"

#include "modbus/modbus_client_p.h"
#include "modbus/modbus_client_port.h"

ModbusClient::ModbusClient(uint8_t unit, ModbusClientPort* port) : ModbusObject(new ModbusClientPrivate(unit, port)) {}

// The cast holds because the constructor hands the base class a ModbusClientPrivate.
ModbusClientPrivate* ModbusClient::d() const { return static_cast<ModbusClientPrivate*>(d_ptr); }

void ModbusClient::setUnit(uint8_t unit) { d()->unit = unit; }

ModbusClientPort* ModbusClient::port() const { return d()->port; }

const char* ModbusClient::lastErrorText() const { return d()->port->lastErrorText(); }

ModbusStatus ModbusClient::readCoilsUnpacked(uint16_t offset, uint16_t count, uint8_t* values) {
    return d()->port->readCoilsUnpacked(this, d()->unit, offset, count, values);
}

ModbusStatus ModbusClient::readDiscreteInputsUnpacked(uint16_t offset, uint16_t count, uint8_t* values) {
    return d()->port->readDiscreteInputsUnpacked(this, d()->unit, offset, count, values);
}

ModbusStatus ModbusClient::readHoldingRegisters(uint16_t offset, uint16_t count, uint16_t* values) {
    return d()->port->readHoldingRegisters(this, d()->unit, offset, count, values);
}

ModbusStatus ModbusClient::readInputRegisters(uint16_t offset, uint16_t count, uint16_t* values) {
    return d()->port->readInputRegisters(this, d()->unit, offset, count, values);
}

ModbusStatus ModbusClient::writeSingleCoil(uint16_t offset, bool value) {
    return d()->port->writeSingleCoil(this, d()->unit, offset, value);
}

ModbusStatus ModbusClient::writeSingleRegister(uint16_t offset, uint16_t value) {
    return d()->port->writeSingleRegister(this, d()->unit, offset, value);
}

ModbusStatus ModbusClient::writeMultipleRegisters(uint16_t offset, uint16_t count, const uint16_t* values) {
    return d()->port->writeMultipleRegisters(this, d()->unit, offset, count, values);
}
