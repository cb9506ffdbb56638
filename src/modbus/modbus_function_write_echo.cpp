/*
 * Handles write requests whose reply repeats the offset and one more word. The expected pair is
 * stored in the port's private object when the operation starts and compared with the reply once
 * the exchange has completed. A caller that uses the check by itself must therefore have filled
 * p->offset and p->count first.
 */
#include "modbus/modbus_function_write_echo.h"

#include "modbus/modbus_function_common.h"
#include "modbus/modbus_function_text.h"

ModbusStatus ModbusCheckWriteEcho(ModbusClientPortPrivate* p, uint8_t function, const char* secondWord,
                                  const uint8_t* reply, uint16_t length) {
    // Exactly two words are expected; testing this first ensures that both were received before
    // they are read.
    if (length != 4)
        return p->fail(StatusBadNotCorrectResponse, ModbusFormat("FC%02hhu. Incorrect received data size", function));
    if (ModbusGetWord(reply) != p->offset)
        return p->fail(StatusBadNotCorrectResponse,
                       ModbusFormat("FC%02hhu. Requested offset is not match received one", function));
    // A device that echoes another value than the one written did not do as asked.
    if (ModbusGetWord(reply + 2) != p->count)
        return p->fail(StatusBadNotCorrectResponse,
                       ModbusFormat("FC%02hhu. Requested %s is not match received one", function, secondWord));
    return p->finish(StatusGood);
}

ModbusStatus ModbusWriteSingle(ModbusClientPortPrivate* p, ModbusObject* client, uint8_t unit, uint8_t function,
                               uint16_t offset, uint16_t word) {
    switch (p->claim(client)) {
    case ModbusClientPortPrivate::Claim::Busy: return StatusProcessing;
    case ModbusClientPortPrivate::Claim::Started:
        p->offset = offset;
        // For a single write the count field holds the written value, which is what the reply
        // echoes.
        p->count = word;
        break;
    case ModbusClientPortPrivate::Claim::Continued: break;
    }
    uint8_t request[4];
    ModbusPutWord(request, offset);
    ModbusPutWord(request + 2, word);
    uint8_t reply[4];
    uint16_t length = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, function, request, sizeof request, reply, sizeof reply, &length, &status))
        return status;
    return ModbusCheckWriteEcho(p, function, "value", reply, length);
}
