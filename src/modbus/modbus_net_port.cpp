#include "modbus/modbus_net_port.h"

#include "modbus/modbus_net_port_p.h"
#include "modbus/modbus_settings.h"

ModbusNetPortPrivate::ModbusNetPortPrivate(ModbusFramePrivate* frame, bool blocking)
    : ModbusPortPrivate(frame, blocking, ModbusDefaultNetSettings().timeout),
      host(ModbusDefaultNetSettings().host),
      port(ModbusDefaultNetSettings().port)
{
}

ModbusNetPort::ModbusNetPort(ModbusNetPortPrivate* d) : ModbusPort(d) {}

ModbusNetPortPrivate* ModbusNetPort::net() const
{
  return static_cast<ModbusNetPortPrivate*>(d_ptr);
}

ModbusHandle ModbusNetPort::handle() const
{
  return net()->handle();
}

ModbusStatus ModbusNetPort::open()
{
  return net()->open();
}

ModbusStatus ModbusNetPort::close()
{
  return net()->close();
}

bool ModbusNetPort::isOpen() const
{
  return net()->isOpen();
}

ModbusStatus ModbusNetPort::write()
{
  return net()->write();
}

ModbusStatus ModbusNetPort::read()
{
  return net()->read();
}

const char* ModbusNetPort::host() const
{
  return net()->host.c_str();
}

void ModbusNetPort::setHost(const char* host)
{
  const char* name = host != nullptr ? host : "";
  if (net()->host != name) {
    net()->host = name;
    net()->changed = true;
  }
}

uint16_t ModbusNetPort::port() const
{
  return net()->port;
}

void ModbusNetPort::setPort(uint16_t port)
{
  if (net()->port != port) {
    net()->port = port;
    net()->changed = true;
  }
}
