/*
 * Connects the public client port to its private engine object and defines the signals. Each
 * signal method names itself as the template argument of emitSignal, so calling the method is what
 * announces the event; the engine does so through its owner pointer.
 */
#include "modbus/modbus_client_port.h"

#include "modbus/modbus_client_port_p.h"

// The private object gets this before construction is complete; its constructor stores the pointer
// and calls nothing through it.
ModbusClientPort::ModbusClientPort(ModbusPort* port) : ModbusObject(new ModbusClientPortPrivate(this, port)) {}

ModbusClientPort::~ModbusClientPort() = default;

ModbusClientPortPrivate* ModbusClientPort::d() const { return static_cast<ModbusClientPortPrivate*>(d_ptr); }

ModbusPort* ModbusClientPort::port() const { return d()->port; }

const char* ModbusClientPort::lastErrorText() const { return d()->lastErrorText(); }

void ModbusClientPort::signalOpened(const char* source) { emitSignal<&ModbusClientPort::signalOpened>(source); }

void ModbusClientPort::signalClosed(const char* source) { emitSignal<&ModbusClientPort::signalClosed>(source); }

void ModbusClientPort::signalTx(const char* source, const uint8_t* bytes, uint16_t length) {
    emitSignal<&ModbusClientPort::signalTx>(source, bytes, length);
}

void ModbusClientPort::signalRx(const char* source, const uint8_t* bytes, uint16_t length) {
    emitSignal<&ModbusClientPort::signalRx>(source, bytes, length);
}

void ModbusClientPort::signalError(const char* source, ModbusStatus status, const char* text) {
    emitSignal<&ModbusClientPort::signalError>(source, status, text);
}

void ModbusClientPort::signalCompleted(const char* source, ModbusStatus status) {
    emitSignal<&ModbusClientPort::signalCompleted>(source, status);
}
