/*
 * Implements serial ports as a thin layer over the private part, which holds the line settings.
 * Setters store through changeSetting, so a new value marks the port changed and isChanged()
 * reports it. The ASCII and RTU ports differ only in the frame codec they create and the type they
 * report.
 */
#include "modbus/modbus_serial_port.h"

#include <cstring>

#include "modbus/modbus_asc_frame_p.h"
#include "modbus/modbus_rtu_frame_p.h"
#include "modbus/modbus_serial_port_p.h"
#include "modbus/modbus_settings.h"

// The general port timeout starts as the default first-byte timeout; the gap between bytes has its
// own field.
ModbusSerialPortPrivate::ModbusSerialPortPrivate(ModbusFramePrivate* frame, bool blocking)
    : ModbusPortPrivate(frame, blocking, ModbusDefaultSerialSettings().timeoutFirstByte),
      portName(ModbusDefaultSerialSettings().portName),
      baudRate(ModbusDefaultSerialSettings().baudRate),
      dataBits(ModbusDefaultSerialSettings().dataBits),
      parity(ModbusDefaultSerialSettings().parity),
      stopBits(ModbusDefaultSerialSettings().stopBits),
      flowControl(ModbusDefaultSerialSettings().flowControl),
      timeoutInterByte(ModbusDefaultSerialSettings().timeoutInterByte) {}

// The platform's factory supplies the private part, and the base class deletes it through d_ptr.
ModbusSerialPort::ModbusSerialPort(ModbusFramePrivate* frame, bool blocking)
    : ModbusPort(ModbusNewSerialPortPrivate(frame, blocking)) {}

// The cast holds because the constructor above only ever installs a ModbusSerialPortPrivate.
ModbusSerialPortPrivate* ModbusSerialPort::serial() const { return static_cast<ModbusSerialPortPrivate*>(d_ptr); }

const char* ModbusSerialPort::portName() const { return serial()->portName.c_str(); }

void ModbusSerialPort::setPortName(const char* portName) {
    // A null name is stored as an empty string, because std::string cannot take a null pointer.
    serial()->changeSetting(serial()->portName, portName != nullptr ? portName : "");
}

int32_t ModbusSerialPort::baudRate() const { return serial()->baudRate; }

void ModbusSerialPort::setBaudRate(int32_t baudRate) { serial()->changeSetting(serial()->baudRate, baudRate); }

int8_t ModbusSerialPort::dataBits() const { return serial()->dataBits; }

void ModbusSerialPort::setDataBits(int8_t dataBits) { serial()->changeSetting(serial()->dataBits, dataBits); }

int32_t ModbusSerialPort::parity() const { return serial()->parity; }

void ModbusSerialPort::setParity(int32_t parity) { serial()->changeSetting(serial()->parity, parity); }

int32_t ModbusSerialPort::stopBits() const { return serial()->stopBits; }

void ModbusSerialPort::setStopBits(int32_t stopBits) { serial()->changeSetting(serial()->stopBits, stopBits); }

int32_t ModbusSerialPort::flowControl() const { return serial()->flowControl; }

void ModbusSerialPort::setFlowControl(int32_t flowControl) {
    serial()->changeSetting(serial()->flowControl, flowControl);
}

uint32_t ModbusSerialPort::timeoutInterByte() const { return serial()->timeoutInterByte; }

// Unlike setTimeout in the base class, a differing value here marks the port changed.
void ModbusSerialPort::setTimeoutInterByte(uint32_t ms) { serial()->changeSetting(serial()->timeoutInterByte, ms); }

// The new codec is handed on to the private part, whose base class owns it.
ModbusAscPort::ModbusAscPort(bool blocking) : ModbusSerialPort(new ModbusAscFramePrivate, blocking) {}

int ModbusAscPort::type() const { return ModbusPortType::Asc; }

ModbusRtuPort::ModbusRtuPort(bool blocking) : ModbusSerialPort(new ModbusRtuFramePrivate, blocking) {}

int ModbusRtuPort::type() const { return ModbusPortType::Rtu; }
