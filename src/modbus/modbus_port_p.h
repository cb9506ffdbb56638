#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "modbus/modbus_frame_p.h"
#include "modbus/modbus_port.h"

// Where a transport stands.
namespace ModbusPortState {
enum State : int {
    Initial = 0,     // never opened
    Connecting = 1,  // non-blocking TCP connect issued
    Ready = 2,       // the next read or write starts afresh
    BeginRead = 3,
    Reading = 4,      // waiting for the first bytes of an answer
    ReadingMore = 5,  // first bytes received, collecting the rest
    BeginWrite = 6,
    Writing = 7,  // non-blocking write in progress
    WritingMore = 8,
    Closed = 10,
};
}

// Transport state common to all ports and the transport interface each platform
// implements. Owns the frame codec.
class ModbusPortPrivate {
public:
    ModbusPortPrivate(ModbusFramePrivate* frame, bool blocking, uint32_t timeout);
    virtual ~ModbusPortPrivate() = default;

    ModbusPortPrivate(const ModbusPortPrivate&) = delete;
    ModbusPortPrivate& operator=(const ModbusPortPrivate&) = delete;

    virtual ModbusHandle handle() const = 0;
    virtual ModbusStatus open() = 0;
    virtual ModbusStatus close() = 0;
    virtual bool isOpen() const = 0;
    virtual ModbusStatus write() = 0;
    virtual ModbusStatus read() = 0;

    // Stores a setting; only a value that differs marks the port changed.
    template <typename Field, typename Value>
    void changeSetting(Field& field, const Value& value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    }

    ModbusStatus setError(ModbusStatus status, std::string_view text) { return frame->setError(status, text); }

    // How a write() or read() call meets the port: its own kind of exchange in flight goes on;
    // after a finished or abandoned exchange a new one starts; a port left in another state
    // starts afresh only when it is open.
    enum class Turn { InFlight, Start, NotOpen };

    // An open() of a port that is open with unchanged settings keeps it, ready for the next
    // exchange. Otherwise a port left mid-exchange counts as closed, and the caller reopens it.
    bool keepsOpenPort();
    Turn writeTurn() {
        return turn(ModbusPortState::Writing, ModbusPortState::WritingMore, ModbusPortState::BeginWrite);
    }
    Turn readTurn() { return turn(ModbusPortState::Reading, ModbusPortState::ReadingMore, ModbusPortState::BeginRead); }

    const std::unique_ptr<ModbusFramePrivate> frame;
    int state = ModbusPortState::Initial;
    bool changed = false;
    const bool blocking;
    uint32_t timeout;
    // The last write found the connection lost before any byte of its request went out.
    bool foundClosedOnWrite = false;

private:
    Turn turn(int inFlight, int inFlightMore, int begin);
};
