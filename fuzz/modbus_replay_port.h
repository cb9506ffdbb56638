#pragma once

// A Modbus transport that needs no line or socket: each read hands the client port the bytes of
// one recorded answer, through the same frame codecs and frame-end rules as a real port. The
// reply fuzzer and the seed writer share it, so a seed is exactly what the fuzzer replays.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "modbus/modbus_asc_frame_p.h"
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_codecs.h"
#include "modbus/modbus_net_frame_p.h"
#include "modbus/modbus_port.h"
#include "modbus/modbus_port_p.h"
#include "modbus/modbus_rtu_frame_p.h"
#include "modbus/modbus_settings.h"

namespace modbus_replay {

enum class Framing : std::uint8_t { Tcp = 0, Rtu = 1, Asc = 2 };
inline constexpr std::uint8_t kFramings = 3;

// Every request the reply fuzzer makes, by selector.
inline constexpr std::uint8_t kRequests = 20;

// A fuzz input: the framing, the request selector, four bytes of request arguments, then the
// answer exactly as the device would send it.
inline constexpr std::size_t kInputHeaderBytes = 6;

inline ModbusFramePrivate* NewFrame(Framing framing) {
    switch (framing) {
    case Framing::Rtu: return new ModbusRtuFramePrivate();
    case Framing::Asc: return new ModbusAscFramePrivate();
    case Framing::Tcp: break;
    }
    return new ModbusNetFramePrivate();
}

class ReplayPortPrivate final : public ModbusPortPrivate {
public:
    ReplayPortPrivate(Framing framing, std::span<const std::uint8_t> answer)
        : ModbusPortPrivate(NewFrame(framing), true, 100), answer_(answer.begin(), answer.end()) {}

    ModbusHandle handle() const override { return open_ ? 0 : -1; }
    ModbusStatus open() override {
        open_ = true;
        state = ModbusPortState::Ready;
        return StatusGood;
    }
    ModbusStatus close() override {
        open_ = false;
        state = ModbusPortState::Closed;
        return StatusGood;
    }
    bool isOpen() const override { return open_; }
    ModbusStatus write() override {
        request.assign(frame->buffer.get(), frame->buffer.get() + frame->length);
        state = ModbusPortState::Ready;
        return StatusGood;
    }
    // The answer arrives whole; what a real port would wait for more bytes for fails as its
    // time-out would.
    ModbusStatus read() override {
        const std::size_t held = std::min<std::size_t>(answer_.size(), frame->capacity);
        if (held > 0) std::memcpy(frame->buffer.get(), answer_.data(), held);
        frame->length = static_cast<std::uint16_t>(held);
        state = ModbusPortState::Ready;
        if (answer_.size() > frame->capacity) return setError(StatusBadReadBufferOverflow, "Read buffer overflow");
        std::uint16_t size = 0;
        switch (frame->frameEnd(&size)) {
        case ModbusFramePrivate::FrameEnd::Whole: frame->length = size; return StatusGood;
        case ModbusFramePrivate::FrameEnd::Undelimited: return StatusGood;
        case ModbusFramePrivate::FrameEnd::Broken: return setError(StatusBadCrc, "Broken frame");
        case ModbusFramePrivate::FrameEnd::Overflow:
            return setError(StatusBadReadBufferOverflow, "Read buffer overflow");
        case ModbusFramePrivate::FrameEnd::Partial: break;
        }
        return setError(StatusBadTcpReadTimeout, "Timeout");
    }

    std::vector<std::uint8_t> request;  // the last request frame written

private:
    std::vector<std::uint8_t> answer_;
    bool open_ = false;
};

class ReplayPort final : public ModbusPort {
public:
    ReplayPort(Framing framing, std::span<const std::uint8_t> answer)
        : ModbusPort(new ReplayPortPrivate(framing, answer)), framing_(framing) {}

    int type() const override {
        switch (framing_) {
        case Framing::Rtu: return ModbusPortType::Rtu;
        case Framing::Asc: return ModbusPortType::Asc;
        case Framing::Tcp: break;
        }
        return ModbusPortType::Tcp;
    }

    const std::vector<std::uint8_t>& request() const { return static_cast<ReplayPortPrivate*>(d_ptr)->request; }

private:
    Framing framing_;
};

// Room for the largest answer of every request.
struct ReplyBuffers {
    std::uint8_t bits[2048] = {};
    std::uint16_t registers[256] = {};
    std::uint8_t bytes[512] = {};
    std::uint8_t length = 0;
    std::uint16_t word1 = 0;
    std::uint16_t word2 = 0;
    std::uint16_t word3 = 0;
    std::uint8_t byte1 = 0;
    std::uint8_t byte2 = 0;
    std::uint8_t byte3 = 0;
    bool flag = false;
};

// Makes request `selector` with arguments a and b on unit 1 and decodes whatever answer the
// port replays.
inline ModbusStatus Request(ModbusClientPort& client, std::uint8_t selector, std::uint16_t a, std::uint16_t b,
                            ReplyBuffers& out) {
    constexpr std::uint8_t unit = 1;
    const std::uint16_t bitCount = static_cast<std::uint16_t>(1 + b % 2000);
    const std::uint16_t registerCount = static_cast<std::uint16_t>(1 + b % 125);
    static const std::uint8_t kQuery[4] = {0x12, 0x34, 0x56, 0x78};
    static const std::uint16_t kWriteValues[123] = {0x1234, 0xABCD};
    const ModbusFileRecord records[2] = {{1, a, static_cast<std::uint16_t>(1 + b % 60)}, {2, b, 2}};
    switch (selector % kRequests) {
    case 0: return client.readCoils(unit, a, bitCount, out.bits);
    case 1: return client.readDiscreteInputs(unit, a, bitCount, out.bits);
    case 2: return client.readHoldingRegisters(unit, a, registerCount, out.registers);
    case 3: return client.readInputRegisters(unit, a, registerCount, out.registers);
    case 4: return client.writeSingleCoil(unit, a, (b & 1) != 0);
    case 5: return client.writeSingleRegister(unit, a, b);
    case 6: return client.readExceptionStatus(unit, &out.byte1);
    case 7: return client.diagnosticsReturnQueryData(unit, kQuery, sizeof kQuery, out.bytes, &out.length);
    case 8: return client.diagnosticsReturnBusMessageCount(unit, &out.word1);
    case 9: return client.getCommEventCounter(unit, &out.word1, &out.word2);
    case 10: return client.getCommEventLog(unit, &out.word1, &out.word2, &out.word3, out.bytes, &out.length);
    case 11: return client.writeMultipleCoils(unit, a, static_cast<std::uint16_t>(1 + b % 1968), out.bits);
    case 12: return client.writeMultipleRegisters(unit, a, static_cast<std::uint16_t>(1 + b % 123), kWriteValues);
    case 13: return client.reportServerID(unit, out.bytes, &out.length);
    case 14: return client.readFileRecord(unit, records, 1 + (b & 1), out.bytes, &out.length);
    case 15: return client.writeFileRecord(unit, records, 1, kWriteValues, &out.length);
    case 16: return client.maskWriteRegister(unit, a, b, static_cast<std::uint16_t>(~b));
    case 17:
        return client.readWriteMultipleRegisters(unit, a, registerCount, out.registers, b,
                                                 static_cast<std::uint16_t>(1 + a % 121), kWriteValues);
    case 18: return client.readFIFOQueue(unit, a, out.registers, &out.word1);
    default: break;
    }
    return client.readDeviceIdentification(unit, static_cast<std::uint8_t>(1 + a % 4), static_cast<std::uint8_t>(b),
                                           out.bytes, &out.length, &out.byte1, &out.byte2, &out.flag, &out.byte3);
}

}  // namespace modbus_replay
