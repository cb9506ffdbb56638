/*
 * Declares the engine that turns Modbus operations into exchanges on one owned port. The first
 * object to call an operation holds the client port until that operation finishes. When a call
 * returns StatusProcessing, the same requester repeats it until another status comes back; the
 * request is encoded once and kept between those calls. Progress, the current requester and the
 * error text live in ModbusClientPortPrivate, while signals report what happens on the way.
 */
#pragma once

#include <cstdint>

#include "modbus/modbus_function_interface.h"
#include "modbus/modbus_object.h"
#include "modbus/modbus_status.h"

class ModbusPort;
class ModbusClientPortPrivate;

// The request engine: owns one port and serves one request at a time for any number of
// clients that share it. Every function-code operation exists twice: with the requesting
// object first (a second object gets StatusProcessing while another one's request is in
// flight), and through ModbusInterface, where the client port itself is the requester.
// Used by one thread at a time.
class ModbusClientPort : public ModbusObject, public ModbusInterface {
public:
    // Takes ownership of the port and turns its server mode off.
    explicit ModbusClientPort(ModbusPort* port);
    ~ModbusClientPort() override;

    // The port stays owned by the client port, so callers must not delete it. Settings changed
    // through this pointer are noticed before the next request is sent, and the connection is then
    // closed and reopened.
    ModbusPort* port() const;

    // Text of the last failure: the port's own text when the port failed, else the engine's.
    // A success leaves it in place.
    const char* lastErrorText() const;

    // The client pointer must not be null, since null marks the client port as free, and the
    // object must live until its request finishes because its name is read for the signals. Coils
    // are packed eight to a byte, the first in the lowest bit: 10 coils take 2 bytes.
    ModbusStatus readCoils(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count, uint8_t* values);
    // Packed the same way as coils; discrete inputs are the read-only bits of a device.
    ModbusStatus readDiscreteInputs(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                    uint8_t* values);
    // The values array needs room for count registers of 16 bits each.
    ModbusStatus readHoldingRegisters(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                      uint16_t* values);
    // Same array rule as for holding registers, but for the registers a master can only read.
    ModbusStatus readInputRegisters(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                    uint16_t* values);
    // On the wire a coil travels as a 16-bit word, 0xFF00 for on and 0x0000 for off.
    ModbusStatus writeSingleCoil(ModbusObject* client, uint8_t unit, uint16_t offset, bool value);
    ModbusStatus writeSingleRegister(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t value);
    // Delivers eight status bits in one byte; their meaning depends on the device.
    ModbusStatus readExceptionStatus(ModbusObject* client, uint8_t unit, uint8_t* status);
    // A loopback test: a working device sends the same data back, so comparing data with echoed
    // checks the line in both directions.
    ModbusStatus diagnosticsReturnQueryData(ModbusObject* client, uint8_t unit, const uint8_t* data, uint8_t length,
                                            uint8_t* echoed, uint8_t* echoedLength);
    // Restarting also brings a device out of listen-only mode; clearLog asks it to empty its
    // communication event log as well.
    ModbusStatus diagnosticsRestartCommunicationsOption(ModbusObject* client, uint8_t unit, bool clearLog);
    ModbusStatus diagnosticsReturnDiagnosticRegister(ModbusObject* client, uint8_t unit, uint16_t* value);
    // Changes the character that the device takes as the end of an ASCII message, which is a line
    // feed by default.
    ModbusStatus diagnosticsChangeAsciiInputDelimiter(ModbusObject* client, uint8_t unit, char delimiter);
    // By the protocol the device stops answering, this request included, until its communications
    // are restarted.
    ModbusStatus diagnosticsForceListenOnlyMode(ModbusObject* client, uint8_t unit);
    // Resets state inside the device, so read any counters still wanted before calling this.
    ModbusStatus diagnosticsClearCountersAndDiagnosticRegister(ModbusObject* client, uint8_t unit);
    // This and the following counters are 16-bit values kept by the device, so a long-running
    // monitor should compare successive readings and allow for a reset in between.
    ModbusStatus diagnosticsReturnBusMessageCount(ModbusObject* client, uint8_t unit, uint16_t* count);
    ModbusStatus diagnosticsReturnBusCommunicationErrorCount(ModbusObject* client, uint8_t unit, uint16_t* count);
    ModbusStatus diagnosticsReturnBusExceptionErrorCount(ModbusObject* client, uint8_t unit, uint16_t* count);
    ModbusStatus diagnosticsReturnServerMessageCount(ModbusObject* client, uint8_t unit, uint16_t* count);
    ModbusStatus diagnosticsReturnServerNoResponseCount(ModbusObject* client, uint8_t unit, uint16_t* count);
    ModbusStatus diagnosticsReturnServerNAKCount(ModbusObject* client, uint8_t unit, uint16_t* count);
    ModbusStatus diagnosticsReturnServerBusyCount(ModbusObject* client, uint8_t unit, uint16_t* count);
    ModbusStatus diagnosticsReturnBusCharacterOverrunCount(ModbusObject* client, uint8_t unit, uint16_t* count);
    ModbusStatus diagnosticsClearOverrunCounterAndFlag(ModbusObject* client, uint8_t unit);
    // The status word is 0xFFFF while the device is still busy with an earlier program command,
    // otherwise 0.
    ModbusStatus getCommEventCounter(ModbusObject* client, uint8_t unit, uint16_t* status, uint16_t* eventCount);
    // The log holds at most 64 event bytes, the newest first, and eventsLength tells how many of
    // them came back.
    ModbusStatus getCommEventLog(ModbusObject* client, uint8_t unit, uint16_t* status, uint16_t* eventCount,
                                 uint16_t* messageCount, uint8_t* events, uint8_t* eventsLength);
    // The values are packed as in readCoils, so count is in coils, not bytes: 10 coils are taken
    // from 2 bytes.
    ModbusStatus writeMultipleCoils(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                    const uint8_t* values);
    ModbusStatus writeMultipleRegisters(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                        const uint16_t* values);
    // The layout of the data is specific to the device; only its length can be relied on here.
    ModbusStatus reportServerID(ModbusObject* client, uint8_t unit, uint8_t* data, uint8_t* length);
    // The records array describes recordCount separate pieces to fetch in a single request, so all
    // of them must fit in one frame.
    ModbusStatus readFileRecord(ModbusObject* client, uint8_t unit, const ModbusFileRecord* records,
                                uint8_t recordCount, uint8_t* data, uint8_t* dataLength);
    ModbusStatus writeFileRecord(ModbusObject* client, uint8_t unit, const ModbusFileRecord* records,
                                 uint8_t recordCount, const uint16_t* values, uint8_t* dataLength);
    // The device computes (current AND andMask) OR (orMask AND NOT andMask). With 0x1234 in the
    // register, andMask 0xFFF0 and orMask 0x0007 give 0x1237: the mask keeps the upper twelve bits
    // and the lower four are replaced.
    ModbusStatus maskWriteRegister(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t andMask,
                                   uint16_t orMask);
    // One transaction in which the device writes before it reads, so where both ranges overlap
    // readValues shows the new contents.
    ModbusStatus readWriteMultipleRegisters(ModbusObject* client, uint8_t unit, uint16_t readOffset, uint16_t readCount,
                                            uint16_t* readValues, uint16_t writeOffset, uint16_t writeCount,
                                            const uint16_t* writeValues);
    // Reading leaves the queue as it is, so a repeated call can return the same values. The
    // protocol allows up to 31 registers in one reply.
    ModbusStatus readFIFOQueue(ModbusObject* client, uint8_t unit, uint16_t fifoAddress, uint16_t* values,
                               uint16_t* count);
    // Long identifications come in parts: while moreFollows is true, ask again with nextObjectId
    // as the objectId.
    ModbusStatus readDeviceIdentification(ModbusObject* client, uint8_t unit, uint8_t readDeviceIdCode,
                                          uint8_t objectId, uint8_t* objects, uint8_t* objectsLength,
                                          uint8_t* numberOfObjects, uint8_t* conformityLevel, bool* moreFollows,
                                          uint8_t* nextObjectId);

    // Codes 1 and 2 with one byte (0 or 1) per bit, first bit first.
    ModbusStatus readCoilsUnpacked(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                   uint8_t* values);
    ModbusStatus readDiscreteInputsUnpacked(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                            uint8_t* values);

    // The overloads without a client share one requester, the client port itself. Two callers
    // using them are therefore not told apart: a call made while another such request is in flight
    // counts as its continuation.
    ModbusStatus readCoils(uint8_t unit, uint16_t offset, uint16_t count, uint8_t* values) override;
    ModbusStatus readDiscreteInputs(uint8_t unit, uint16_t offset, uint16_t count, uint8_t* values) override;
    ModbusStatus readHoldingRegisters(uint8_t unit, uint16_t offset, uint16_t count, uint16_t* values) override;
    ModbusStatus readInputRegisters(uint8_t unit, uint16_t offset, uint16_t count, uint16_t* values) override;
    ModbusStatus writeSingleCoil(uint8_t unit, uint16_t offset, bool value) override;
    ModbusStatus writeSingleRegister(uint8_t unit, uint16_t offset, uint16_t value) override;
    ModbusStatus readExceptionStatus(uint8_t unit, uint8_t* status) override;
    ModbusStatus diagnosticsReturnQueryData(uint8_t unit, const uint8_t* data, uint8_t length, uint8_t* echoed,
                                            uint8_t* echoedLength) override;
    ModbusStatus diagnosticsRestartCommunicationsOption(uint8_t unit, bool clearLog) override;
    ModbusStatus diagnosticsReturnDiagnosticRegister(uint8_t unit, uint16_t* value) override;
    ModbusStatus diagnosticsChangeAsciiInputDelimiter(uint8_t unit, char delimiter) override;
    ModbusStatus diagnosticsForceListenOnlyMode(uint8_t unit) override;
    ModbusStatus diagnosticsClearCountersAndDiagnosticRegister(uint8_t unit) override;
    ModbusStatus diagnosticsReturnBusMessageCount(uint8_t unit, uint16_t* count) override;
    ModbusStatus diagnosticsReturnBusCommunicationErrorCount(uint8_t unit, uint16_t* count) override;
    ModbusStatus diagnosticsReturnBusExceptionErrorCount(uint8_t unit, uint16_t* count) override;
    ModbusStatus diagnosticsReturnServerMessageCount(uint8_t unit, uint16_t* count) override;
    ModbusStatus diagnosticsReturnServerNoResponseCount(uint8_t unit, uint16_t* count) override;
    ModbusStatus diagnosticsReturnServerNAKCount(uint8_t unit, uint16_t* count) override;
    ModbusStatus diagnosticsReturnServerBusyCount(uint8_t unit, uint16_t* count) override;
    ModbusStatus diagnosticsReturnBusCharacterOverrunCount(uint8_t unit, uint16_t* count) override;
    ModbusStatus diagnosticsClearOverrunCounterAndFlag(uint8_t unit) override;
    ModbusStatus getCommEventCounter(uint8_t unit, uint16_t* status, uint16_t* eventCount) override;
    ModbusStatus getCommEventLog(uint8_t unit, uint16_t* status, uint16_t* eventCount, uint16_t* messageCount,
                                 uint8_t* events, uint8_t* eventsLength) override;
    // Coils are packed here too; the unpacked form exists for reading only.
    ModbusStatus writeMultipleCoils(uint8_t unit, uint16_t offset, uint16_t count, const uint8_t* values) override;
    ModbusStatus writeMultipleRegisters(uint8_t unit, uint16_t offset, uint16_t count, const uint16_t* values) override;
    ModbusStatus reportServerID(uint8_t unit, uint8_t* data, uint8_t* length) override;
    ModbusStatus readFileRecord(uint8_t unit, const ModbusFileRecord* records, uint8_t recordCount, uint8_t* data,
                                uint8_t* dataLength) override;
    ModbusStatus writeFileRecord(uint8_t unit, const ModbusFileRecord* records, uint8_t recordCount,
                                 const uint16_t* values, uint8_t* dataLength) override;
    ModbusStatus maskWriteRegister(uint8_t unit, uint16_t offset, uint16_t andMask, uint16_t orMask) override;
    ModbusStatus readWriteMultipleRegisters(uint8_t unit, uint16_t readOffset, uint16_t readCount, uint16_t* readValues,
                                            uint16_t writeOffset, uint16_t writeCount,
                                            const uint16_t* writeValues) override;
    ModbusStatus readFIFOQueue(uint8_t unit, uint16_t fifoAddress, uint16_t* values, uint16_t* count) override;
    ModbusStatus readDeviceIdentification(uint8_t unit, uint8_t readDeviceIdCode, uint8_t objectId, uint8_t* objects,
                                          uint8_t* objectsLength, uint8_t* numberOfObjects, uint8_t* conformityLevel,
                                          bool* moreFollows, uint8_t* nextObjectId) override;

    // Signals, announced at fixed points of an exchange; source is the name of the object the
    // event concerns (the client port for opened and closed, the current client otherwise).
    void signalOpened(const char* source);
    // Announced when a reply leaves the port closed, when changed settings force a close, and when
    // an idle connection turns out to be gone before a request.
    void signalClosed(const char* source);
    // Announced once the whole request is written; bytes points at the port's write buffer, so a
    // handler that needs the data later should copy it.
    void signalTx(const char* source, const uint8_t* bytes, uint16_t length);
    // Comes before the reply is decoded, so it also shows replies that are then refused. An empty
    // read is not announced.
    void signalRx(const char* source, const uint8_t* bytes, uint16_t length);
    // The text comes from the port or from the engine, whichever failed.
    void signalError(const char* source, ModbusStatus status, const char* text);
    // Follows the release of the client port, so the client port already counts as free when
    // handlers run.
    void signalCompleted(const char* source, ModbusStatus status);

private:
    friend class ModbusClientPortPrivate;
    ModbusClientPortPrivate* d() const;
};
