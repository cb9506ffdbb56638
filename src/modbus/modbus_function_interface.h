/*
 * Declares the abstract set of Modbus client requests, so that calling code can work with a device
 * without knowing the class that carries the requests out. Results come back through pointer
 * arguments, while the returned status tells whether the operation is finished, failed or still
 * processing. Those pointers therefore have to stay valid across repeated calls, not just the
 * first one.
 */
#pragma once

#include <cstdint>

#include "modbus/modbus_status.h"

// One file sub-request of function codes 20 and 21, in host order.
struct ModbusFileRecord {
    // The three fields are sent in this order after a reference type byte, which makes 7 bytes per
    // sub-request.
    uint16_t fileNumber;
    uint16_t recordNumber;
    uint16_t recordLength;  // registers in the record
};

// The client function codes, one operation per code (and per diagnostics sub-function of
// code 8). Every operation takes the unit first and returns a ModbusStatus; a non-blocking
// caller repeats a processing call with the same arguments and buffers until it finishes.
class ModbusInterface {
public:
    virtual ModbusStatus readCoils(uint8_t unit, uint16_t offset, uint16_t count, uint8_t* values) = 0;
    virtual ModbusStatus readDiscreteInputs(uint8_t unit, uint16_t offset, uint16_t count, uint8_t* values) = 0;
    virtual ModbusStatus readHoldingRegisters(uint8_t unit, uint16_t offset, uint16_t count, uint16_t* values) = 0;
    virtual ModbusStatus readInputRegisters(uint8_t unit, uint16_t offset, uint16_t count, uint16_t* values) = 0;
    virtual ModbusStatus writeSingleCoil(uint8_t unit, uint16_t offset, bool value) = 0;
    virtual ModbusStatus writeSingleRegister(uint8_t unit, uint16_t offset, uint16_t value) = 0;
    virtual ModbusStatus readExceptionStatus(uint8_t unit, uint8_t* status) = 0;
    // A loopback test: the device is expected to send back the same data it was given.
    virtual ModbusStatus diagnosticsReturnQueryData(uint8_t unit, const uint8_t* data, uint8_t length, uint8_t* echoed,
                                                    uint8_t* echoedLength) = 0;
    virtual ModbusStatus diagnosticsRestartCommunicationsOption(uint8_t unit, bool clearLog) = 0;
    virtual ModbusStatus diagnosticsReturnDiagnosticRegister(uint8_t unit, uint16_t* value) = 0;
    virtual ModbusStatus diagnosticsChangeAsciiInputDelimiter(uint8_t unit, char delimiter) = 0;
    // By the Modbus standard a device gives no answer to this request, and stays silent until its
    // communications are restarted.
    virtual ModbusStatus diagnosticsForceListenOnlyMode(uint8_t unit) = 0;
    virtual ModbusStatus diagnosticsClearCountersAndDiagnosticRegister(uint8_t unit) = 0;
    virtual ModbusStatus diagnosticsReturnBusMessageCount(uint8_t unit, uint16_t* count) = 0;
    virtual ModbusStatus diagnosticsReturnBusCommunicationErrorCount(uint8_t unit, uint16_t* count) = 0;
    virtual ModbusStatus diagnosticsReturnBusExceptionErrorCount(uint8_t unit, uint16_t* count) = 0;
    virtual ModbusStatus diagnosticsReturnServerMessageCount(uint8_t unit, uint16_t* count) = 0;
    virtual ModbusStatus diagnosticsReturnServerNoResponseCount(uint8_t unit, uint16_t* count) = 0;
    virtual ModbusStatus diagnosticsReturnServerNAKCount(uint8_t unit, uint16_t* count) = 0;
    virtual ModbusStatus diagnosticsReturnServerBusyCount(uint8_t unit, uint16_t* count) = 0;
    virtual ModbusStatus diagnosticsReturnBusCharacterOverrunCount(uint8_t unit, uint16_t* count) = 0;
    virtual ModbusStatus diagnosticsClearOverrunCounterAndFlag(uint8_t unit) = 0;
    virtual ModbusStatus getCommEventCounter(uint8_t unit, uint16_t* status, uint16_t* eventCount) = 0;
    virtual ModbusStatus getCommEventLog(uint8_t unit, uint16_t* status, uint16_t* eventCount, uint16_t* messageCount,
                                         uint8_t* events, uint8_t* eventsLength) = 0;
    virtual ModbusStatus writeMultipleCoils(uint8_t unit, uint16_t offset, uint16_t count, const uint8_t* values) = 0;
    virtual ModbusStatus writeMultipleRegisters(uint8_t unit, uint16_t offset, uint16_t count,
                                                const uint16_t* values) = 0;
    virtual ModbusStatus reportServerID(uint8_t unit, uint8_t* data, uint8_t* length) = 0;
    // data receives the registers of the records one after another, without headers between them,
    // and dataLength is in bytes, not registers.
    virtual ModbusStatus readFileRecord(uint8_t unit, const ModbusFileRecord* records, uint8_t recordCount,
                                        uint8_t* data, uint8_t* dataLength) = 0;
    // values holds the registers of all records back to back, so its size must be at least the sum
    // of the recordLength fields.
    virtual ModbusStatus writeFileRecord(uint8_t unit, const ModbusFileRecord* records, uint8_t recordCount,
                                         const uint16_t* values, uint8_t* dataLength) = 0;
    // The device computes (current AND andMask) OR (orMask AND NOT andMask). With 0x1234 in the
    // register, andMask 0xFF00 and orMask 0x0056 the result is 0x1256, so bits set in andMask keep
    // their value.
    virtual ModbusStatus maskWriteRegister(uint8_t unit, uint16_t offset, uint16_t andMask, uint16_t orMask) = 0;
    // The device writes before it reads, so where the two ranges overlap readValues shows the new
    // contents.
    virtual ModbusStatus readWriteMultipleRegisters(uint8_t unit, uint16_t readOffset, uint16_t readCount,
                                                    uint16_t* readValues, uint16_t writeOffset, uint16_t writeCount,
                                                    const uint16_t* writeValues) = 0;
    // The queue length is not known beforehand, so values needs room for the 31 registers a reply
    // may carry.
    virtual ModbusStatus readFIFOQueue(uint8_t unit, uint16_t fifoAddress, uint16_t* values, uint16_t* count) = 0;
    // When moreFollows is set, the remaining objects are fetched by another call with objectId set
    // to the returned nextObjectId.
    virtual ModbusStatus readDeviceIdentification(uint8_t unit, uint8_t readDeviceIdCode, uint8_t objectId,
                                                  uint8_t* objects, uint8_t* objectsLength, uint8_t* numberOfObjects,
                                                  uint8_t* conformityLevel, bool* moreFollows,
                                                  uint8_t* nextObjectId) = 0;

protected:
    // Protected and not virtual, so an object cannot be deleted through a ModbusInterface pointer;
    // its lifetime belongs to code that knows the concrete type.
    ~ModbusInterface() = default;
};
