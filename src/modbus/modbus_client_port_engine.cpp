/*
 * Carries one encoded request at a time through opening, writing and reading the port. An
 * operation first claims the client port, then transact encodes the request, runs the state
 * machine and checks the reply, and finish releases the claim. State, unit, function and
 * requestWritten survive between calls, so a call that returned StatusProcessing resumes where it
 * stopped. A failed open, write or read leads to StateTimeout, which holds back the next attempt.
 */
#include <utility>

#include "modbus/modbus_client_port_p.h"
#include "modbus/modbus_function_text.h"
#include "modbus/modbus_port.h"
#include "modbus/modbus_system.h"

namespace {

constexpr const char* kClosedOnWrite = "Error: Port is closed when trying to write data";

}  // namespace

ModbusClientPortPrivate::ModbusClientPortPrivate(ModbusClientPort* owner, ModbusPort* port) : owner(owner), port(port) {
    port->setServerMode(false);
}

ModbusClientPortPrivate::~ModbusClientPortPrivate() { delete port; }

// Requesters are compared by address. The claim outlasts the call and ends in finish, so a started
// operation must be called until it completes or the others stay Busy.
ModbusClientPortPrivate::Claim ModbusClientPortPrivate::claim(ModbusObject* client) {
    if (currentClient == nullptr) {
        currentClient = client;
        return Claim::Started;
    }
    return currentClient == client ? Claim::Continued : Claim::Busy;
}

// Copies no text: lastErrorText will ask the port each time, so it shows whatever the port reports
// then.
ModbusStatus ModbusClientPortPrivate::portFailure(ModbusStatus status) {
    errorFromPort = true;
    owner->signalError(currentClientName(), status, port->lastErrorText());
    return status;
}

ModbusStatus ModbusClientPortPrivate::engineFailure(ModbusStatus status, std::string text) {
    // Stored before the signal, so the pointer handed to handlers refers to the member and
    // outlives this call.
    errorText = std::move(text);
    errorFromPort = false;
    owner->signalError(currentClientName(), status, errorText.c_str());
    return status;
}

ModbusStatus ModbusClientPortPrivate::fail(ModbusStatus status, std::string text) {
    return finish(engineFailure(status, std::move(text)));
}

ModbusStatus ModbusClientPortPrivate::finish(ModbusStatus status) {
    // Taken before the release; afterwards currentClientName would give the client port's own
    // name.
    const char* source = currentClientName();
    currentClient = nullptr;
    owner->signalCompleted(source, status);
    return status;
}

const char* ModbusClientPortPrivate::lastErrorText() const {
    return errorFromPort ? port->lastErrorText() : errorText.c_str();
}

const char* ModbusClientPortPrivate::currentClientName() const {
    return currentClient != nullptr ? currentClient->objectName() : owner->objectName();
}

ModbusStatus ModbusClientPortPrivate::transact(uint8_t unit, uint8_t function, const uint8_t* request,
                                               uint16_t requestLength, uint8_t* reply, uint16_t replyCapacity,
                                               uint16_t* replyLength) {
    // Skipped on repeated calls: the frame already in the port's buffer goes on, whatever
    // arguments are passed now.
    if (!requestWritten) {
        this->unit = unit;
        func = function;
        const ModbusStatus encoded = port->writeBuffer(unit, function, request, requestLength);
        if (ModbusIsBad(encoded)) return portFailure(encoded);
        requestWritten = true;
        reopenedForRequest = false;
    }
    const ModbusStatus exchanged = runPortStateMachine();
    if (ModbusIsProcessing(exchanged)) return exchanged;
    // The exchange is over, good or bad, so the next call must encode a new request.
    requestWritten = false;
    if (ModbusIsBad(exchanged)) return exchanged;
    // Unit 0 is the broadcast address, which no device answers, so there is no reply to decode.
    if (this->unit == 0) return exchanged;

    uint8_t replyUnit = 0;
    uint8_t replyFunction = 0;
    const ModbusStatus decoded = port->readBuffer(&replyUnit, &replyFunction, reply, replyCapacity, replyLength);
    if (ModbusIsBad(decoded)) return portFailure(decoded);
    if (replyUnit != this->unit)
        return engineFailure(StatusBadNotCorrectResponse,
                             "Not correct response. Requested unit (unit) is not equal to responsed");
    // An exception reply carries the function code with its top bit set, 0x83 for a request of
    // 0x03, so this test must precede the function comparison. Its first data byte is the
    // exception code: 2 gives StatusBad | 2.
    if (replyFunction & 0x80) {
        if (*replyLength == 0)
            return engineFailure(StatusBadNotCorrectResponse, "Returned Modbus-exception but code missed");
        return engineFailure(StatusBad | reply[0],
                             ModbusFormat("Returned Modbus-exception with code 0x%hhX", reply[0]));
    }
    if (replyFunction != func)
        return engineFailure(StatusBadNotCorrectResponse,
                             "Not correct response. Requested function is not equal to responsed");
    return decoded;
}

// A connection the peer closed while idle takes no request: it is made anew once, before the
// request leaves, instead of failing a request that was never sent.
bool ModbusClientPortPrivate::reopenAfterIdleClose() {
    // Limits a request to one reopening; otherwise a peer that keeps closing would hold the loop
    // here.
    if (reopenedForRequest) return false;
    reopenedForRequest = true;
    owner->signalClosed(owner->objectName());
    state = StateBeginOpen;
    return true;
}

ModbusStatus ModbusClientPortPrivate::runPortStateMachine() {
    for (;;) {
        switch (state) {
        // The port is asked because it may still be open after a failure.
        case StateUnknown: state = port->isOpen() ? StateOpened : StateBeginOpen; break;
        case StateClosed: state = StateBeginOpen; break;
        case StateBeginOpen:
            stateTime = ModbusTickCount();
            state = StateWaitForOpen;
            break;
        case StateWaitForOpen: {
            const ModbusStatus opened = port->open();
            // The state stays as it is, so the next call polls the same step again.
            if (ModbusIsProcessing(opened)) return opened;
            if (ModbusIsBad(opened)) {
                state = StateTimeout;
                return portFailure(opened);
            }
            state = StateOpened;
            owner->signalOpened(owner->objectName());
            break;
        }
        // Settings are compared between exchanges only, so a change never interrupts a request
        // that is being sent or answered.
        case StateOpened: state = port->isChanged() ? StateWaitForClose : StateBeginWrite; break;
        case StateBeginWrite:
            stateTime = ModbusTickCount();
            if (!port->isOpen()) {
                if (reopenAfterIdleClose()) break;
                state = StateClosed;
                return engineFailure(StatusBadPortClosed, kClosedOnWrite);
            }
            state = StateWrite;
            break;
        case StateWrite: {
            const ModbusStatus written = port->write();
            if (ModbusIsProcessing(written)) return written;
            // A connection lost while idle may be met by the send: none of the request left.
            if (ModbusIsBad(written) && port->foundClosedOnWrite()) {
                if (reopenAfterIdleClose()) break;
                state = StateClosed;
                return engineFailure(StatusBadPortClosed, kClosedOnWrite);
            }
            if (ModbusIsBad(written)) {
                state = StateTimeout;
                return portFailure(written);
            }
            owner->signalTx(currentClientName(), port->writeBufferData(), port->writeBufferLength());
            // A broadcast ends with the send, and the port is ready for the next request.
            if (unit == 0) {
                state = StateOpened;
                return written;
            }
            state = StateBeginRead;
            break;
        }
        case StateBeginRead:
            stateTime = ModbusTickCount();
            state = StateRead;
            break;
        case StateRead: {
            const ModbusStatus received = port->read();
            if (ModbusIsProcessing(received)) return received;
            if (ModbusIsBad(received)) {
                state = StateTimeout;
                return portFailure(received);
            }
            if (port->readBufferLength() > 0)
                owner->signalRx(currentClientName(), port->readBufferData(), port->readBufferLength());
            // A port that is closed after a good reply is no failure: the next request reopens it
            // without waiting in StateTimeout.
            if (port->isOpen()) {
                state = StateOpened;
            } else {
                state = StateClosed;
                owner->signalClosed(owner->objectName());
            }
            return received;
        }
        case StateWaitForClose: {
            // The request stays in the frame buffer and its owner keeps the client port, so the
            // same request (and no other client's) goes out after the reopen.
            const ModbusStatus closed = port->close();
            owner->signalClosed(owner->objectName());
            if (ModbusIsProcessing(closed)) return closed;
            state = StateClosed;
            return StatusProcessing;
        }
        case StateTimeout: {
            // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 gives 32. The wait runs from the start of the failed step, so with a time-out
            // of 1000 a failure after 300 leaves 700 to wait, and one after 1000 leaves none.
            const uint32_t elapsed = ModbusTickCount() - stateTime;
            const uint32_t timeout = port->timeout();
            if (elapsed < timeout) {
                if (!port->isBlocking()) return StatusProcessing;
                ModbusSleepMs(timeout - elapsed);
            }
            state = StateUnknown;
            break;
        }
        default: state = StateUnknown; break;
        }
    }
}
