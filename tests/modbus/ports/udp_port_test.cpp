/*
 * Runs a Modbus UDP client port against sockets on the loopback interface, with each test done
 * once in blocking and once in non-blocking mode. A test opens a server socket, makes a port aimed
 * at it and calls Exchange, then checks the status, the data or the error text. Where an answer is
 * wanted, a peer thread plays the remote device. It learns the client's port number only from the
 * request it receives, so it has to receive before it can send.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "modbus/modbus_settings.h"
#include "modbus/ports/port_exchange.h"
#include "modbus/ports/raw_peers.h"

namespace {

using namespace std::chrono_literals;

class UdpPortTest : public testing::TestWithParam<bool> {
protected:
    bool blocking() const { return GetParam(); }
};

// testing::Bool() yields false and true, and the lambda turns them into the suffixes NonBlocking
// and Blocking in the test names.
INSTANTIATE_TEST_SUITE_P(Modes, UdpPortTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "Blocking" : "NonBlocking";
});

TEST_P(UdpPortTest, DatagramsFromAnotherAddressAreIgnored) {
    UdpSocket server;
    UdpSocket stranger;
    std::thread peer([&] {
        for (int round = 0; round < 2; ++round) {
            uint16_t client = 0;
            const Bytes request = server.receive(&client);
            if (request.empty()) return;
            // The stranger's frame carries the right transaction id, unit and function, so only
            // its source address tells it from the real answer.
            stranger.sendTo(client, MbapFrame(TransactionOf(request), 1, 3, {0x02, 0xDE, 0xAD}));
            // The pause lets the stranger's datagram reach the port first; otherwise the real
            // answer could end the read before the wrong one was ever looked at.
            std::this_thread::sleep_for(20ms);
            server.sendTo(client, MbapFrame(TransactionOf(request), 1, 3, kRegisters));
        }
    });
    auto port = MakeLoopbackPort(ModbusPortType::Udp, server.port(), blocking(), 2000);
    for (int round = 0; round < 2; ++round) {
        const Answer answer = Exchange(*port, 1, 3, kRequest);
        ASSERT_EQ(answer.status, StatusGood) << port->lastErrorText();
        EXPECT_EQ(answer.data, kRegisters);
    }
    peer.join();
}

TEST_P(UdpPortTest, SilentPeerTimesOut) {
    UdpSocket server;
    auto port = MakeLoopbackPort(ModbusPortType::Udp, server.port(), blocking(), 200);
    const std::string prefix = "UDP. Error while reading from '" + Endpoint(server.port()) + "'. ";
    // The modes report the same silence differently: a blocking read ends with the system's own
    // error, a non-blocking one with the port's timeout status.
    if (blocking()) {
        EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadUdpRead);
        EXPECT_EQ(std::string(port->lastErrorText()), prefix + "Error code: 110. Connection timed out");
    } else {
        // A non-blocking port keeps its socket for the next request.
        EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadUdpReadTimeout);
        EXPECT_EQ(std::string(port->lastErrorText()), prefix + "Timeout");
        EXPECT_TRUE(port->isOpen());
    }
    // The request is still queued at the server, which shows that it was sent and that only the
    // answer was missing.
    EXPECT_FALSE(server.receive(nullptr, 100).empty());
}

// Several strangers keep the socket's queue full, so the read never finds it empty.
TEST_P(UdpPortTest, StrangersDatagramsDoNotStretchTheTimeout) {
    constexpr int kStrangers = 3;
    UdpSocket server;
    // Zero means that the client's port number is not known yet; the strangers spin without
    // sending until the peer thread stores it.
    std::atomic<uint16_t> client{0};
    std::atomic<int> flooding{kStrangers};
    std::atomic<bool> readDone{false};
    std::vector<std::thread> strangers;
    for (int i = 0; i < kStrangers; ++i) {
        strangers.emplace_back([&] {
            UdpSocket stranger;
            // The five second limit ends the flood even if the read never returns. A read that
            // lasts that long then finds fewer than three strangers running, and the test fails
            // instead of hanging.
            const auto end = std::chrono::steady_clock::now() + 5s;
            while (!readDone && std::chrono::steady_clock::now() < end) {
                if (client != 0) stranger.sendTo(client, RtuFrame(1, 3, {0x02, 0xDE, 0xAD}));
            }
            --flooding;
        });
    }
    std::thread peer([&] {
        uint16_t sender = 0;
        server.receive(&sender);
        // The peer never answers, so the strangers' frames are all the port can receive and a
        // timeout is the only right result.
        client = sender;
    });
    auto port = MakeLoopbackPort(ModbusPortType::RtuOverUdp, server.port(), blocking(), 200);
    const ModbusStatus status = Exchange(*port, 1, 3, kRequest).status;
    // Sampled before readDone is set, because after that the strangers stop by themselves and the
    // count says nothing about the read.
    const bool floodStillRunning = flooding == kStrangers;
    readDone = true;
    peer.join();
    for (std::thread& stranger : strangers) stranger.join();
    EXPECT_EQ(status, blocking() ? StatusBadUdpRead : StatusBadUdpReadTimeout);
    EXPECT_TRUE(floodStillRunning) << "the read ended only once the strangers fell silent";
}

TEST_P(UdpPortTest, DatagramLongerThanTheBufferIsRefused) {
    UdpSocket server;
    std::thread peer([&] {
        uint16_t client = 0;
        const Bytes request = server.receive(&client);
        // The 300 data bytes alone exceed the 260 bytes that a whole Modbus TCP frame may have.
        server.sendTo(client, MbapFrame(TransactionOf(request), 1, 3, Bytes(300, 0x22)));
    });
    auto port = MakeLoopbackPort(ModbusPortType::Udp, server.port(), blocking(), 2000);
    EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusBadReadBufferOverflow);
    EXPECT_EQ(std::string(port->lastErrorText()),
              "UDP. Error while reading from '" + Endpoint(server.port()) + "'. Read buffer overflow");
    peer.join();
}

// RTU frames carry no transaction id, so only the port can keep a late answer to a
// request that timed out from passing as the answer to the next one.
TEST_P(UdpPortTest, LateAnswerToAnEarlierRequestIsDiscarded) {
    UdpSocket server;
    std::thread peer([&] {
        uint16_t client = 0;
        server.receive(&client);
        // Counted from the first request, the read gives up at 150 ms, this answer leaves at 250
        // ms and the second request follows at about 650 ms, so the answer waits in the socket by
        // then.
        std::this_thread::sleep_for(250ms);
        server.sendTo(client, RtuFrame(1, 3, {0x02, 0x0A, 0x0A}));
        server.receive(&client);
        // The delay gives a leftover frame every chance to be read first; the data 0A 0A or 0B 0B
        // shows which one got through.
        std::this_thread::sleep_for(30ms);
        server.sendTo(client, RtuFrame(1, 3, {0x02, 0x0B, 0x0B}));
    });
    auto port = MakeLoopbackPort(ModbusPortType::RtuOverUdp, server.port(), blocking(), 150);
    EXPECT_EQ(Exchange(*port, 1, 3, kRequest).status, blocking() ? StatusBadUdpRead : StatusBadUdpReadTimeout);
    std::this_thread::sleep_for(500ms);  // the late answer arrives meanwhile
    // The short timeout was needed only to make the first request fail; the second must not fail
    // on a slow machine.
    port->setTimeout(2000);
    const Answer answer = Exchange(*port, 1, 3, kRequest);
    ASSERT_EQ(answer.status, StatusGood) << port->lastErrorText();
    EXPECT_EQ(answer.data, (Bytes{0x02, 0x0B, 0x0B}));
    peer.join();
}

// A copy of an answer that arrives after it never passes as the next answer: an MBAP read
// drops it by its transaction id, and RTU input is read away before the next request.
TEST_P(UdpPortTest, LateCopyOfAnAnswerNeverPassesAsTheNextAnswer) {
    struct FrameCase {
        const char* name;
        int type;
        // Builds the answer to a request. MBAP has to copy the transaction id from it, while RTU
        // has no id and ignores the request.
        std::function<Bytes(const Bytes& request, const Bytes& data)> answer;
    };
    const FrameCase cases[] = {
        {"MBAP", ModbusPortType::Udp,
         [](const Bytes& request, const Bytes& data) { return MbapFrame(TransactionOf(request), 1, 3, data); }},
        {"RTU", ModbusPortType::RtuOverUdp, [](const Bytes&, const Bytes& data) { return RtuFrame(1, 3, data); }},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        UdpSocket server;
        std::thread peer([&] {
            uint16_t client = 0;
            Bytes request = server.receive(&client);
            const Bytes first = c.answer(request, {0x02, 0x0A, 0x0A});
            server.sendTo(client, first);
            std::this_thread::sleep_for(20ms);
            server.sendTo(client, first);
            request = server.receive(&client);
            // Holds back the new answer so that a copy still in the queue would be taken in its
            // place.
            std::this_thread::sleep_for(30ms);
            server.sendTo(client, c.answer(request, {0x02, 0x0B, 0x0B}));
        });
        auto port = MakeLoopbackPort(c.type, server.port(), blocking(), 2000);
        ASSERT_EQ(Exchange(*port, 1, 3, kRequest).status, StatusGood) << port->lastErrorText();
        std::this_thread::sleep_for(200ms);  // the copy arrives meanwhile
        const Answer answer = Exchange(*port, 1, 3, kRequest);
        EXPECT_EQ(answer.status, StatusGood) << port->lastErrorText();
        EXPECT_EQ(answer.data, (Bytes{0x02, 0x0B, 0x0B}));
        peer.join();
    }
}

// A datagram that does not begin with the request's id cannot be its answer: the answer after it
// is read.
TEST_P(UdpPortTest, StrayDatagramsBeforeTheAnswerAreSkipped) {
    // One byte cannot hold the two-byte transaction id, three bytes hold an id but not a full
    // header, and seven are exactly the length of an MBAP header.
    const Bytes strays[] = {{0xAB}, {0xFF, 0x01, 0x00}, {'E', 'R', 'R', 0x00, 0x00, 0x00, 0x07}};
    for (const Bytes& stray : strays) {
        // The sizes 1, 3 and 7 differ, so the size is enough to name the failing case.
        SCOPED_TRACE(stray.size());
        UdpSocket server;
        std::thread peer([&] {
            uint16_t client = 0;
            const Bytes request = server.receive(&client);
            server.sendTo(client, stray);
            std::this_thread::sleep_for(20ms);
            server.sendTo(client, MbapFrame(TransactionOf(request), 1, 3, {0x02, 0x0B, 0x0B}));
        });
        auto port = MakeLoopbackPort(ModbusPortType::Udp, server.port(), blocking(), 2000);
        const Answer answer = Exchange(*port, 1, 3, kRequest);
        EXPECT_EQ(answer.status, StatusGood) << port->lastErrorText();
        EXPECT_EQ(answer.data, (Bytes{0x02, 0x0B, 0x0B}));
        peer.join();
    }
}

}  // namespace
