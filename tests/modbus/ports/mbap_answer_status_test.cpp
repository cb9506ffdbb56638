// An answer that carries the request's id is the answer, judged by the MBAP read at once with its
// own status and text; only what cannot be the answer is passed over.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "modbus/modbus.h"
#include "modbus/modbus_factory.h"
#include "modbus/ports/port_exchange.h"
#include "modbus/ports/raw_peers.h"
#include "support/scheduler_times.h"

namespace {

using namespace std::chrono_literals;

// Each text is compared whole, so the three constants tell apart refusals that share one status.
// kSize begins with the words of kPrefix, and a match on the beginning alone would confuse the
// two.
constexpr const char* kTooShort = "NET. Not correct response. Responsed data length to small";
constexpr const char* kPrefix = "NET. Not correct read-buffer's TCP-prefix";
constexpr const char* kSize =
    "NET. Not correct read-buffer's TCP-prefix. Size defined in TCP-prefix is not equal to actual response-size";

struct FaultRow {
    const char* name;
    int type;
    // The bytes sent for the request with `id`.
    std::function<Bytes(uint16_t id)> answer;
    const char* text;
};

// MbapFrame leaves the protocol identifier, bytes 2 and 3, at zero. Setting the low byte alone
// gives identifier 1 for protocol 1, while the id and the length stay right.
Bytes WithProtocol(uint16_t id, uint8_t protocol) {
    Bytes frame = MbapFrame(id, 1, 3, kRegisters);
    frame[3] = protocol;
    return frame;
}

// Byte 5 is the low byte of the length field. With the five bytes of kRegisters it holds 7, so a
// delta of 1 announces 8 and -1 announces 6, while the frame keeps its 13 bytes.
Bytes WithLength(uint16_t id, int delta) {
    Bytes frame = MbapFrame(id, 1, 3, kRegisters);
    frame[5] = static_cast<uint8_t>(frame[5] + delta);
    return frame;
}

TEST(MbapAnswerStatus, AnAnswerWithTheRequestsIdIsJudgedAtOnce) {
    const FaultRow rows[] = {
        {"TCP, protocol identifier 1", ModbusPortType::Tcp, [](uint16_t id) { return WithProtocol(id, 1); }, kPrefix},
        {"UDP, protocol identifier 1", ModbusPortType::Udp, [](uint16_t id) { return WithProtocol(id, 1); }, kPrefix},
        {"UDP, length field one more", ModbusPortType::Udp, [](uint16_t id) { return WithLength(id, 1); }, kSize},
        {"UDP, length field one less", ModbusPortType::Udp, [](uint16_t id) { return WithLength(id, -1); }, kSize},
        {"UDP, three bytes", ModbusPortType::Udp,
         [](uint16_t id) {
             // The id fills the first two bytes, so this matches the request and yet is too short
             // to hold a header.
             return Bytes{static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0x00};
         },
         kTooShort},
    };
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        const bool udp = row.type == ModbusPortType::Udp;
        UdpSocket datagrams;
        // The stream peer is built for UDP rows too and then merely waits for a connection. Its
        // second ReceiveSome keeps the connection open after the answer, so that the client judges
        // the bytes and not a close.
        TcpPeer stream([&](int fd, int) {
            const Bytes request = ReceiveSome(fd);
            // TransactionOf reads two bytes unchecked, and a time-out yields an empty request.
            if (request.size() >= 2) SendAll(fd, row.answer(TransactionOf(request)));
            ReceiveSome(fd);
        });
        std::thread udpPeer;
        if (udp) {
            udpPeer = std::thread([&] {
                uint16_t client = 0;
                const Bytes request = datagrams.receive(&client);
                if (request.size() >= 2) datagrams.sendTo(client, row.answer(TransactionOf(request)));
            });
        }
        auto port = MakeLoopbackPort(row.type, udp ? datagrams.port() : stream.port(), true, 3000);
        const UnloadedStopwatch read;
        const Answer answer = Exchange(*port, 1, 3, kRequest);
        EXPECT_EQ(answer.status, StatusBadNotCorrectResponse);
        EXPECT_STREQ(port->lastErrorText(), row.text);
        // The port's time-out is 3000 ms, so a read that waited it out would exceed these 2 s.
        EXPECT_LT(read.Elapsed(), 2s) << "the answer waited for the time-out";
        if (udpPeer.joinable()) udpPeer.join();
    }
}

}  // namespace
