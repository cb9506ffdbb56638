#pragma once

#include <cstdint>
#include <string>

#include "modbus/modbus_client_port.h"
#include "modbus/modbus_object_p.h"
#include "modbus/modbus_status.h"

class ModbusPort;

enum ModbusClientPortState : int {
    StateUnknown = 0,  // nothing known about the port
    StateBeginOpen = 1,
    StateWaitForOpen = 2,
    StateOpened = 3,  // open, no exchange in progress
    StateBeginWrite = 4,
    StateWrite = 5,
    StateBeginRead = 6,
    StateRead = 7,
    StateWaitForClose = 8,  // closing because the port's settings changed
    StateTimeout = 9,       // after a failure: waiting out the port's time-out before reopening
    StateClosed = 10,
};

// The engine state of a client port and the request in flight.
class ModbusClientPortPrivate : public ModbusObjectPrivate {
public:
    // How a call of a function-code operation stands towards the client port.
    enum class Claim {
        Started,    // the caller has just taken the client port: check arguments, build the request
        Continued,  // the caller's request is already in flight
        Busy,       // another object's request is in flight
    };

    ModbusClientPortPrivate(ModbusClientPort* owner, ModbusPort* port);
    ~ModbusClientPortPrivate() override;

    Claim claim(ModbusObject* client);

    // Carries one request of the operation in flight: encode (first call only), exchange,
    // then check unit, exception flag and function code of the reply.
    ModbusStatus transact(uint8_t unit, uint8_t function, const uint8_t* request, uint16_t requestLength,
                          uint8_t* reply, uint16_t replyCapacity, uint16_t* replyLength);
    ModbusStatus runPortStateMachine();
    bool reopenAfterIdleClose();

    // Failures: the port's (its own text applies) or the engine's (errorText); both announce
    // signalError.
    ModbusStatus portFailure(ModbusStatus status);
    ModbusStatus engineFailure(ModbusStatus status, std::string text);
    // An argument or reply check failed: record the engine failure and finish the operation.
    ModbusStatus fail(ModbusStatus status, std::string text);
    // Releases the client port and announces signalCompleted.
    ModbusStatus finish(ModbusStatus status);

    const char* lastErrorText() const;
    const char* currentClientName() const;

    ModbusClientPort* owner;
    ModbusPort* port;
    int state = StateUnknown;
    uint8_t unit = 0;
    uint8_t func = 0;
    uint16_t offset = 0;
    uint16_t count = 0;
    uint16_t orMask = 0;
    bool requestWritten = false;
    // The request in flight found its connection closed before any of it left and made it anew:
    // a second closed connection fails it.
    bool reopenedForRequest = false;
    ModbusObject* currentClient = nullptr;
    uint8_t unpackBuffer[256] = {};
    std::string errorText;
    bool errorFromPort = true;
    uint32_t stateTime = 0;
};
