/*
 * Forwards each call to the overload of the same name that takes the requesting object first, and
 * returns its status unchanged. The overloads for bits, diagnostics and device identification
 * claim the port for that object, so calls made straight on the port count as one requester beside
 * the client objects. A call that returns StatusProcessing has to be repeated until another status
 * comes back. Those overloads rebuild the request from the arguments at each repeat, so the
 * arguments should stay the same and input arrays must stay valid until then.
 */
#include "modbus/modbus_client_port.h"

// The ModbusInterface slots: the client port itself is the requesting object.

ModbusStatus ModbusClientPort::readCoils(uint8_t unit, uint16_t offset, uint16_t count, uint8_t* values) {
    // The extra first argument is what selects the other overload; without it the method would
    // call itself without end. The bits arrive packed, so a count of 10 fills two bytes of values.
    return readCoils(this, unit, offset, count, values);
}

ModbusStatus ModbusClientPort::readDiscreteInputs(uint8_t unit, uint16_t offset, uint16_t count, uint8_t* values) {
    // The layout of values is the same as for coils: eight inputs to a byte, the first in the
    // lowest bit.
    return readDiscreteInputs(this, unit, offset, count, values);
}

ModbusStatus ModbusClientPort::readHoldingRegisters(uint8_t unit, uint16_t offset, uint16_t count, uint16_t* values) {
    return readHoldingRegisters(this, unit, offset, count, values);
}

ModbusStatus ModbusClientPort::readInputRegisters(uint8_t unit, uint16_t offset, uint16_t count, uint16_t* values) {
    return readInputRegisters(this, unit, offset, count, values);
}

ModbusStatus ModbusClientPort::writeSingleCoil(uint8_t unit, uint16_t offset, bool value) {
    // The flag travels as a whole word, 0xFF00 for true and 0x0000 for false.
    return writeSingleCoil(this, unit, offset, value);
}

ModbusStatus ModbusClientPort::writeSingleRegister(uint8_t unit, uint16_t offset, uint16_t value) {
    return writeSingleRegister(this, unit, offset, value);
}

ModbusStatus ModbusClientPort::readExceptionStatus(uint8_t unit, uint8_t* status) {
    // One byte is stored in status, and only when a good reply has come in. A request to unit 0
    // gets no reply and leaves it untouched.
    return readExceptionStatus(this, unit, status);
}

ModbusStatus ModbusClientPort::diagnosticsReturnQueryData(uint8_t unit, const uint8_t* data, uint8_t length,
                                                          uint8_t* echoed, uint8_t* echoedLength) {
    // The buffer echoed needs room for length bytes, since a longer echo is cut to the length
    // sent. A null echoedLength is allowed.
    return diagnosticsReturnQueryData(this, unit, data, length, echoed, echoedLength);
}

ModbusStatus ModbusClientPort::diagnosticsRestartCommunicationsOption(uint8_t unit, bool clearLog) {
    // The choice goes out in the data word of the request, 0xFF00 to clear the log and 0x0000 to
    // keep it.
    return diagnosticsRestartCommunicationsOption(this, unit, clearLog);
}

ModbusStatus ModbusClientPort::diagnosticsReturnDiagnosticRegister(uint8_t unit, uint16_t* value) {
    // The value is the data word of the reply; a null pointer drops it, and the reply is checked
    // all the same.
    return diagnosticsReturnDiagnosticRegister(this, unit, value);
}

ModbusStatus ModbusClientPort::diagnosticsChangeAsciiInputDelimiter(uint8_t unit, char delimiter) {
    // The delimiter fills the high byte of the data word, so ':' (0x3A) is sent as 0x3A00.
    return diagnosticsChangeAsciiInputDelimiter(this, unit, delimiter);
}

ModbusStatus ModbusClientPort::diagnosticsForceListenOnlyMode(uint8_t unit) {
    return diagnosticsForceListenOnlyMode(this, unit);
}

ModbusStatus ModbusClientPort::diagnosticsClearCountersAndDiagnosticRegister(uint8_t unit) {
    // A good status needs an echo whose data word is zero, on top of the matching sub-function.
    return diagnosticsClearCountersAndDiagnosticRegister(this, unit);
}

ModbusStatus ModbusClientPort::diagnosticsReturnBusMessageCount(uint8_t unit, uint16_t* count) {
    // This and the other counter reads share one path: a zero data word goes out, and the word
    // that comes back is the count. The counter is written only on success.
    return diagnosticsReturnBusMessageCount(this, unit, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnBusCommunicationErrorCount(uint8_t unit, uint16_t* count) {
    return diagnosticsReturnBusCommunicationErrorCount(this, unit, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnBusExceptionErrorCount(uint8_t unit, uint16_t* count) {
    return diagnosticsReturnBusExceptionErrorCount(this, unit, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnServerMessageCount(uint8_t unit, uint16_t* count) {
    return diagnosticsReturnServerMessageCount(this, unit, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnServerNoResponseCount(uint8_t unit, uint16_t* count) {
    return diagnosticsReturnServerNoResponseCount(this, unit, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnServerNAKCount(uint8_t unit, uint16_t* count) {
    return diagnosticsReturnServerNAKCount(this, unit, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnServerBusyCount(uint8_t unit, uint16_t* count) {
    return diagnosticsReturnServerBusyCount(this, unit, count);
}

ModbusStatus ModbusClientPort::diagnosticsReturnBusCharacterOverrunCount(uint8_t unit, uint16_t* count) {
    return diagnosticsReturnBusCharacterOverrunCount(this, unit, count);
}

ModbusStatus ModbusClientPort::diagnosticsClearOverrunCounterAndFlag(uint8_t unit) {
    // The echoed data word must be zero here too, as for clearing all the counters.
    return diagnosticsClearOverrunCounterAndFlag(this, unit);
}

ModbusStatus ModbusClientPort::getCommEventCounter(uint8_t unit, uint16_t* status, uint16_t* eventCount) {
    // Both pointers are written without a null check once the four-byte reply is accepted.
    return getCommEventCounter(this, unit, status, eventCount);
}

ModbusStatus ModbusClientPort::getCommEventLog(uint8_t unit, uint16_t* status, uint16_t* eventCount,
                                               uint16_t* messageCount, uint8_t* events, uint8_t* eventsLength) {
    // The events buffer needs room for 64 bytes, the most that is accepted; a longer log fails the
    // call.
    return getCommEventLog(this, unit, status, eventCount, messageCount, events, eventsLength);
}

ModbusStatus ModbusClientPort::writeMultipleCoils(uint8_t unit, uint16_t offset, uint16_t count,
                                                  const uint8_t* values) {
    // The bits are packed as in readCoils, and (count + 7) / 8 bytes are read from values at each
    // repeat of the call.
    return writeMultipleCoils(this, unit, offset, count, values);
}

ModbusStatus ModbusClientPort::writeMultipleRegisters(uint8_t unit, uint16_t offset, uint16_t count,
                                                      const uint16_t* values) {
    return writeMultipleRegisters(this, unit, offset, count, values);
}

ModbusStatus ModbusClientPort::reportServerID(uint8_t unit, uint8_t* data, uint8_t* length) {
    // The length of the reply is known only once it is in, so data needs room for 255 bytes, the
    // most its one-byte count can announce.
    return reportServerID(this, unit, data, length);
}

ModbusStatus ModbusClientPort::readFileRecord(uint8_t unit, const ModbusFileRecord* records, uint8_t recordCount,
                                              uint8_t* data, uint8_t* dataLength) {
    return readFileRecord(this, unit, records, recordCount, data, dataLength);
}

ModbusStatus ModbusClientPort::writeFileRecord(uint8_t unit, const ModbusFileRecord* records, uint8_t recordCount,
                                               const uint16_t* values, uint8_t* dataLength) {
    return writeFileRecord(this, unit, records, recordCount, values, dataLength);
}

ModbusStatus ModbusClientPort::maskWriteRegister(uint8_t unit, uint16_t offset, uint16_t andMask, uint16_t orMask) {
    return maskWriteRegister(this, unit, offset, andMask, orMask);
}

ModbusStatus ModbusClientPort::readWriteMultipleRegisters(uint8_t unit, uint16_t readOffset, uint16_t readCount,
                                                          uint16_t* readValues, uint16_t writeOffset,
                                                          uint16_t writeCount, const uint16_t* writeValues) {
    // The read part comes first and its output pointer stands between the two ranges. The offsets
    // and counts share one type, so the compiler would not notice if they were swapped.
    return readWriteMultipleRegisters(this, unit, readOffset, readCount, readValues, writeOffset, writeCount,
                                      writeValues);
}

ModbusStatus ModbusClientPort::readFIFOQueue(uint8_t unit, uint16_t fifoAddress, uint16_t* values, uint16_t* count) {
    return readFIFOQueue(this, unit, fifoAddress, values, count);
}

ModbusStatus ModbusClientPort::readDeviceIdentification(uint8_t unit, uint8_t readDeviceIdCode, uint8_t objectId,
                                                        uint8_t* objects, uint8_t* objectsLength,
                                                        uint8_t* numberOfObjects, uint8_t* conformityLevel,
                                                        bool* moreFollows, uint8_t* nextObjectId) {
    // The last four outputs may be null, but objects and objectsLength may not. The objects buffer
    // needs room for 255 bytes.
    return readDeviceIdentification(this, unit, readDeviceIdCode, objectId, objects, objectsLength, numberOfObjects,
                                    conformityLevel, moreFollows, nextObjectId);
}
