// Cross-check with an independent client: what our client writes, mbpoll reads, and what
// mbpoll writes, our client reads, on one pymodbus server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modbus/client/test_ports.h"
#include "modbus/modbus_client.h"
#include "modbus/peer_process.h"

namespace {

// Runs mbpoll against the server (writing the values, when given) and returns what it printed.
std::string mbpoll(int port, const std::vector<std::string>& arguments, const std::vector<std::string>& values = {}) {
    std::vector<std::string> argv = {"/usr/bin/mbpoll",   "-m", "tcp", "-a", "1", "-0", "-t", "4", "-p",
                                     std::to_string(port)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back("127.0.0.1");
    argv.insert(argv.end(), values.begin(), values.end());
    PeerProcess process(argv);
    return process.readToEnd(10000);
}

TEST(MbpollCrossCheck, WritesOfEachClientAreReadByTheOther) {
    PymodbusPeer peer({"--transport", "tcp", "--framer", "socket"});
    ASSERT_TRUE(peer.ready);
    std::unique_ptr<ModbusClientPort> port(makeNetClientPort(ModbusPortType::Tcp, peer.port, true));
    ModbusClient client(1, port.get());

    const uint16_t ours[3] = {0x0102, 40000, 7};
    ASSERT_EQ(client.writeMultipleRegisters(300, 3, ours), StatusGood) << client.lastErrorText();
    const std::string read = mbpoll(peer.port, {"-r", "300", "-c", "3", "-1"});
    EXPECT_NE(read.find("[300]: \t258"), std::string::npos) << read;
    EXPECT_NE(read.find("[301]: \t40000"), std::string::npos) << read;
    EXPECT_NE(read.find("[302]: \t7"), std::string::npos) << read;

    const std::string written = mbpoll(peer.port, {"-r", "310"}, {"11", "12", "13"});
    EXPECT_NE(written.find("Written 3 references"), std::string::npos) << written;
    uint16_t theirs[3] = {};
    ASSERT_EQ(client.readHoldingRegisters(310, 3, theirs), StatusGood) << client.lastErrorText();
    EXPECT_EQ(std::vector<uint16_t>(theirs, theirs + 3), (std::vector<uint16_t>{11, 12, 13}));
}

}  // namespace
