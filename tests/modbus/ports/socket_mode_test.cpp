#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "modbus/modbus_settings.h"
#include "modbus/ports/port_exchange.h"
#include "modbus/ports/raw_peers.h"

namespace {

// An open port's socket waits inside its receives when the port is blocking, and never when it is
// not: a blocking port on a non-blocking socket would spin through its whole time-out.
TEST(SocketMode, OpenSocketWaitsInsideItsCallsOnlyForABlockingPort) {
    TcpPeer tcp([](int fd, int) { ReceiveSome(fd, 1000); });
    UdpSocket udp;
    const struct {
        const char* name;
        int type;
        uint16_t port;
    } transports[] = {
        {"TCP", ModbusPortType::Tcp, tcp.port()},
        {"UDP", ModbusPortType::Udp, udp.port()},
        {"RTU over UDP", ModbusPortType::RtuOverUdp, udp.port()},
    };
    for (const auto& transport : transports) {
        for (const bool blocking : {true, false}) {
            SCOPED_TRACE(std::string(transport.name) + (blocking ? " blocking" : " non-blocking"));
            auto port = MakeLoopbackPort(transport.type, transport.port, blocking, 2000);
            ASSERT_EQ(Finish([&] { return port->open(); }), StatusGood) << port->lastErrorText();
            const int flags = fcntl(static_cast<int>(port->handle()), F_GETFL);
            ASSERT_GE(flags, 0);
            EXPECT_EQ((flags & O_NONBLOCK) == 0, blocking);
        }
    }
}

}  // namespace
