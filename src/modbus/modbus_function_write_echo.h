#pragma once

#include <cstdint>

#include "modbus/modbus_client_port_p.h"
#include "modbus/modbus_status.h"

// Codes 5, 6, 15 and 16 answer with the request's offset and a second word echoed back: the
// value written (5, 6) or the count (15, 16). Checked against p->offset and p->count.
ModbusStatus ModbusCheckWriteEcho(ModbusClientPortPrivate* p, uint8_t function, const char* secondWord,
                                  const uint8_t* reply, uint16_t length);

// Codes 5 and 6: one word written at offset, the answer an echo of the request.
ModbusStatus ModbusWriteSingle(ModbusClientPortPrivate* p, ModbusObject* client, uint8_t unit, uint8_t function,
                               uint16_t offset, uint16_t word);
