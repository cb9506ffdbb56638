#pragma once

#include <cstdint>

#include "modbus/modbus_client_port_p.h"
#include "modbus/modbus_status.h"

// Room for the reply data of every function code; a longer reply fails in the port's decoding.
constexpr uint16_t ModbusReplyCapacity = 300;

inline void ModbusPutWord(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

inline uint16_t ModbusGetWord(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

// Runs the exchange of the operation in flight. True when a reply is there to be checked;
// otherwise *status is what the call returns: processing (the caller keeps the client port),
// or the finished status of a failure or of a broadcast, which received no reply.
inline bool ModbusExchange(ModbusClientPortPrivate* p, uint8_t unit, uint8_t function, const uint8_t* request,
                           uint16_t requestLength, uint8_t* reply, uint16_t replyCapacity, uint16_t* replyLength,
                           ModbusStatus* status) {
    *status = p->transact(unit, function, request, requestLength, reply, replyCapacity, replyLength);
    if (ModbusIsProcessing(*status)) return false;
    if (!ModbusIsGood(*status) || p->unit == 0) {
        *status = p->finish(*status);
        return false;
    }
    return true;
}
