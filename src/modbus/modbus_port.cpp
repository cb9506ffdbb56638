/*
 * Forwards the public port calls to the private part: transport calls go to the platform's
 * overrides, encoding and decoding to the frame codec. Requests and answers share the codec's
 * single buffer and length, so the read and write accessors return the same memory. The state
 * helpers at the top decide whether a call continues an exchange, starts one or finds the port
 * closed.
 */
#include "modbus/modbus_port.h"

#include <cstring>

#include "modbus/modbus_port_p.h"

ModbusPortPrivate::ModbusPortPrivate(ModbusFramePrivate* frame, bool blocking, uint32_t timeout)
    : frame(frame), blocking(blocking), timeout(timeout) {}

// The state is reset to Ready only when the port was left in some other exchange. For example,
// writeTurn() in state Reading abandons the read and returns Start if the port is open; in state
// Closed with no open handle it returns NotOpen and leaves the state alone.
ModbusPortPrivate::Turn ModbusPortPrivate::turn(int inFlight, int inFlightMore, int begin) {
    if (state == inFlight || state == inFlightMore) return Turn::InFlight;
    if (state != ModbusPortState::Ready && state != begin) {
        if (!isOpen()) return Turn::NotOpen;
        state = ModbusPortState::Ready;
    }
    return Turn::Start;
}

bool ModbusPortPrivate::keepsOpenPort() {
    if (isOpen() && !changed) {
        state = ModbusPortState::Ready;
        return true;
    }
    // Initial, Connecting and Closed are kept, so a connect already issued is not forgotten
    // between calls to open(). Any other state, such as Reading after a setting changed, becomes
    // Closed.
    if (state != ModbusPortState::Initial && state != ModbusPortState::Connecting && state != ModbusPortState::Closed)
        state = ModbusPortState::Closed;
    return false;
}

ModbusPort::ModbusPort(ModbusPortPrivate* d) : d_ptr(d) {}

// The private part holds the codec in a unique_ptr, so the codec goes with it.
ModbusPort::~ModbusPort() { delete d_ptr; }

ModbusHandle ModbusPort::handle() const { return d_ptr->handle(); }

ModbusStatus ModbusPort::open() { return d_ptr->open(); }

ModbusStatus ModbusPort::close() { return d_ptr->close(); }

bool ModbusPort::isOpen() const { return d_ptr->isOpen(); }

ModbusStatus ModbusPort::write() { return d_ptr->write(); }

ModbusStatus ModbusPort::read() { return d_ptr->read(); }

void ModbusPort::setRepeatLastRequest(bool) {}

void ModbusPort::setServerMode(bool on) { d_ptr->frame->serverMode = on; }

ModbusStatus ModbusPort::setWriteData(const uint8_t* data, uint16_t len) {
    ModbusFramePrivate& frame = *d_ptr->frame;
    if (len > frame.capacity) return frame.setError(StatusBadWriteBufferOverflow, "Write-buffer overflow");
    // With zero length the copy is skipped, so data may then be null.
    if (len > 0) std::memcpy(frame.buffer.get(), data, len);
    frame.length = len;
    return StatusGood;
}

ModbusStatus ModbusPort::getReadData(uint8_t* data, uint16_t maxLen, uint16_t* len) {
    ModbusFramePrivate& frame = *d_ptr->frame;
    // Checked before copying: on overflow neither data nor len is written, and the frame stays in
    // the buffer.
    if (frame.length > maxLen) return frame.setError(StatusBadReadBufferOverflow, "Read-buffer overflow");
    if (frame.length > 0) std::memcpy(data, frame.buffer.get(), frame.length);
    *len = frame.length;
    return StatusGood;
}

ModbusStatus ModbusPort::writeBuffer(uint8_t unit, uint8_t function, const uint8_t* data, uint16_t len) {
    return d_ptr->frame->writeBuffer(unit, function, data, len);
}

ModbusStatus ModbusPort::readBuffer(uint8_t* unit, uint8_t* function, uint8_t* data, uint16_t maxLen, uint16_t* len) {
    return d_ptr->frame->readBuffer(unit, function, data, maxLen, len);
}

const uint8_t* ModbusPort::readBufferData() const { return d_ptr->frame->buffer.get(); }

uint16_t ModbusPort::readBufferSize() const { return d_ptr->frame->capacity; }

uint16_t ModbusPort::readBufferLength() const { return d_ptr->frame->length; }

const uint8_t* ModbusPort::writeBufferData() const { return d_ptr->frame->buffer.get(); }

uint16_t ModbusPort::writeBufferSize() const { return d_ptr->frame->capacity; }

uint16_t ModbusPort::writeBufferLength() const { return d_ptr->frame->length; }

bool ModbusPort::isBlocking() const { return d_ptr->blocking; }

bool ModbusPort::isNonBlocking() const { return !d_ptr->blocking; }

bool ModbusPort::isChanged() const { return d_ptr->changed; }

uint32_t ModbusPort::timeout() const { return d_ptr->timeout; }

void ModbusPort::setTimeout(uint32_t ms) { d_ptr->timeout = ms; }

const char* ModbusPort::lastErrorText() const { return d_ptr->frame->errorText.c_str(); }

bool ModbusPort::foundClosedOnWrite() const { return d_ptr->foundClosedOnWrite; }
