/*
 * Gives network ports their host and port settings, kept in the private part and started from the
 * default network settings. Setters go through changeSetting, which flags a differing value.
 */
#include "modbus/modbus_net_port.h"

#include "modbus/modbus_net_port_p.h"
#include "modbus/modbus_settings.h"

ModbusNetPortPrivate::ModbusNetPortPrivate(ModbusFramePrivate* frame, bool blocking)
    : ModbusPortPrivate(frame, blocking, ModbusDefaultNetSettings().timeout),
      host(ModbusDefaultNetSettings().host),
      port(ModbusDefaultNetSettings().port) {}

ModbusNetPort::ModbusNetPort(ModbusNetPortPrivate* d) : ModbusPort(d) {}

ModbusNetPortPrivate* ModbusNetPort::net() const { return static_cast<ModbusNetPortPrivate*>(d_ptr); }

const char* ModbusNetPort::host() const { return net()->host.c_str(); }

// Null is stored as an empty string, since std::string cannot be compared with or assigned a null
// pointer.
void ModbusNetPort::setHost(const char* host) { net()->changeSetting(net()->host, host != nullptr ? host : ""); }

uint16_t ModbusNetPort::port() const { return net()->port; }

void ModbusNetPort::setPort(uint16_t port) { net()->changeSetting(net()->port, port); }
