#include "modbus/modbus_frame_p.h"

ModbusFramePrivate::ModbusFramePrivate(uint16_t capacity) : capacity(capacity), buffer(new uint8_t[capacity]) {}

int32_t ModbusFramePrivate::streamFrameSize() const
{
  return length;
}

ModbusStatus ModbusFramePrivate::setError(ModbusStatus newStatus, std::string_view text)
{
  status = newStatus;
  errorText.assign(text);
  return newStatus;
}
