// Failures of the TCP and UDP transports outside a reply: a port used before it was opened, a
// host that cannot be looked up, a send on a reset connection, a connection reset between two
// requests, a local port already taken.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_factory.h"
#include "modbus/modbus_settings.h"
#include "modbus/ports/port_exchange.h"
#include "modbus/ports/raw_peers.h"

namespace {

// One row of the table the tests loop over. The name is also the first word of the error text
// expected for a failed lookup, so it must match the port's own spelling; the three statuses are
// what a failed open, write and read must return on that transport.
struct Transport {
    const char* name;
    int type;
    ModbusStatus create;
    ModbusStatus write;
    ModbusStatus read;
};

const Transport kTransports[] = {
    {"TCP", ModbusPortType::Tcp, StatusBadTcpCreate, StatusBadTcpWrite, StatusBadTcpRead},
    {"UDP", ModbusPortType::Udp, StatusBadUdpCreate, StatusBadUdpWrite, StatusBadUdpRead},
};

// The caller owns the port through the returned pointer. The settings are a local that ends with
// this call; their last field is the time-out in milliseconds.
std::unique_ptr<ModbusPort> MakePort(int type, const char* host, uint16_t port, bool blocking) {
    const ModbusNetSettings settings{host, port, 500};
    return std::unique_ptr<ModbusPort>(ModbusMakePort(type, &settings, blocking));
}

TEST(SocketFailures, PortNeverOpenedRefusesWriteAndRead) {
    for (const Transport& t : kTransports) {
        for (const bool blocking : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + (blocking ? " blocking" : " non-blocking"));
            auto port = MakePort(t.type, "127.0.0.1", 502, blocking);
            ASSERT_EQ(port->writeBuffer(1, 3, kRequest.data(), static_cast<uint16_t>(kRequest.size())), StatusGood);
            // The request was accepted into the buffer above, so the refusal comes from write()
            // itself. It is called once, without a loop, so a non-blocking port too must fail on
            // its first call instead of answering StatusProcessing.
            EXPECT_EQ(port->write(), t.write);
            EXPECT_STREQ(port->lastErrorText(), "Internal state error");
            EXPECT_EQ(port->read(), t.read);
            EXPECT_STREQ(port->lastErrorText(), "Internal state error");
        }
    }
}

TEST(SocketFailures, HostThatCannotBeLookedUp) {
    for (const Transport& t : kTransports) {
        SCOPED_TRACE(t.name);
        auto port = MakePort(t.type, "", 1502, true);
        EXPECT_EQ(port->open(), t.create);
        // The -2 and its wording are those of glibc's resolver (EAI_NONAME), so this text holds
        // only on that C library.
        EXPECT_EQ(std::string(port->lastErrorText()), std::string(t.name) +
                                                          ". Error while getting address info for ':1502'. Error code: "
                                                          "-2. Name or service not known");
        EXPECT_FALSE(port->isOpen());
    }
}

TEST(SocketFailures, SendOnAResetConnectionClosesThePortAndTheNextRequestReconnects) {
    const Bytes registers{0x04, 0x00, 0x0A, 0x00, 0x0B};
    // The reset comes once the client has seen its connect through; before that, it would be
    // the open that fails.
    std::promise<void> opened;
    // The handler for the first connection waits on this until the test thread has its result from
    // open().
    const std::shared_future<void> client_open = opened.get_future().share();
    TcpPeer peer([&](int fd, int connection) {
        if (connection == 0) {
            client_open.wait();
            const linger reset{1, 0};  // the close resets the connection
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            return;
        }
        // The reply must repeat the request's transaction id, sent high byte first: 0x00 0x02
        // gives 2. The size check keeps a short receive from being indexed.
        const Bytes request = ReceiveSome(fd);
        if (request.size() >= 2)
            SendAll(fd, MbapFrame(static_cast<uint16_t>((request[0] << 8) | request[1]), 1, 3, registers));
        // Keeps the connection up after the answer; returning at once would end it while the
        // client still reads.
        ReceiveSome(fd);
    });
    auto port = MakePort(ModbusPortType::Tcp, "127.0.0.1", peer.port(), true);
    const ModbusStatus open = port->open();
    // Set whatever open() returned, and before the assertion: a failed assertion leaves the test,
    // and the handler would stay in its wait, because the promise is destroyed only after the
    // peer.
    opened.set_value();
    ASSERT_EQ(open, StatusGood) << port->lastErrorText();
    // poll() reports a reset even though only POLLIN is asked for. Without this wait the write
    // could run before the reset arrives and succeed.
    pollfd reset{static_cast<int>(port->handle()), POLLIN, 0};
    ASSERT_EQ(poll(&reset, 1, 2000), 1) << "the peer did not reset the connection";

    ASSERT_EQ(port->writeBuffer(1, 3, kRequest.data(), static_cast<uint16_t>(kRequest.size())), StatusGood);
    EXPECT_EQ(port->write(), StatusBadTcpWrite);
    const std::string prefix =
        "TCP. Error while writing to '127.0.0.1:" + std::to_string(peer.port()) + "'. Error code: ";
    // rfind from position 0 is a starts-with test; the system error after the prefix is left open.
    EXPECT_EQ(std::string(port->lastErrorText()).rfind(prefix, 0), 0u) << port->lastErrorText();
    EXPECT_FALSE(port->isOpen());

    // The exchange has to open the port again. The peer sees that as connection 1 and takes the
    // answering branch.
    const Answer again = Exchange(*port, 1, 3, kRequest);
    ASSERT_EQ(again.status, StatusGood) << port->lastErrorText();
    EXPECT_EQ(again.data, registers);
    EXPECT_EQ(peer.connections(), 2);
}

// A connection the peer reset or closed after an answer is seen before the next request goes
// out: the request goes out on a new connection instead of failing unsent or writing into the
// dead one.
TEST(SocketFailures, ConnectionEndedWhileIdleIsMadeAnewBeforeTheNextRequest) {
    // One framing to test. The answer is built from the request because an MBAP reply repeats its
    // transaction id; RTU carries none and ignores it.
    struct FrameCase {
        const char* name;
        int type;
        std::function<Bytes(const Bytes& request)> answer;
    };
    // Two data bytes follow the count: 0x00 0x2A is the 42 expected below.
    const Bytes registers{0x02, 0x00, 0x2A};
    const FrameCase frames[] = {
        {"MBAP", ModbusPortType::Tcp,
         [&](const Bytes& request) {
             return MbapFrame(static_cast<uint16_t>((request[0] << 8) | request[1]), 1, 3, registers);
         }},
        {"RTU", ModbusPortType::RtuOverTcp, [&](const Bytes&) { return RtuFrame(1, 3, registers); }},
    };
    for (const FrameCase& c : frames) {
        for (const bool reset : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (reset ? ", reset" : ", closed"));
            TcpPeer peer([&](int fd, int connection) {
                const Bytes request = ReceiveSome(fd);
                if (request.size() >= 2) SendAll(fd, c.answer(request));
                if (connection == 0) {
                    const linger abort{1, 0};
                    // With a zero linger time the close sends a reset; without it the peer ends
                    // the connection in the ordinary way.
                    if (reset) setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                    return;
                }
                ReceiveSome(fd);
            });
            const ModbusNetSettings settings{"127.0.0.1", peer.port(), 500};
            std::unique_ptr<ModbusClientPort> clientPort(ModbusMakeClientPort(c.type, &settings, true));
            // The client gets a plain pointer, so the port is declared first and outlives it.
            ModbusClient client(1, clientPort.get());
            uint16_t value = 0;
            ASSERT_EQ(client.readHoldingRegisters(0, 1, &value), StatusGood) << client.lastErrorText();
            EXPECT_EQ(value, 42);
            // An ordinary close makes the socket readable at end of stream, and a reset is
            // reported as an error, so one poll covers both. The second request must start only
            // after that.
            pollfd ended{static_cast<int>(clientPort->port()->handle()), POLLIN, 0};
            ASSERT_EQ(poll(&ended, 1, 2000), 1) << "the peer did not end the connection";

            // Cleared so that the 42 of the first read cannot pass for the second.
            value = 0;
            EXPECT_EQ(client.readHoldingRegisters(0, 1, &value), StatusGood) << client.lastErrorText();
            EXPECT_EQ(value, 42);
            EXPECT_EQ(peer.connections(), 2);
        }
    }
}

TEST(SocketFailures, UdpServerCannotBindATakenPort) {
    // Holds its port for the whole test, which is what makes the bind below fail.
    UdpSocket taken;
    auto port = MakePort(ModbusPortType::Udp, "127.0.0.1", taken.port(), true);
    // Must come before open(), which binds the local port only in server mode.
    port->setServerMode(true);
    EXPECT_EQ(port->open(), StatusBadUdpBind);
    // 98 is EADDRINUSE on Linux. The text names the port alone, without the host.
    EXPECT_EQ(std::string(port->lastErrorText()), "UDP. Bind error for port '" + std::to_string(taken.port()) +
                                                      "'. Error code: 98. Address already in use");
    EXPECT_FALSE(port->isOpen());
}

}  // namespace
