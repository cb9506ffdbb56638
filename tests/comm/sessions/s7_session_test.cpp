/*
 * Drives S7 sessions through reads, writes and refusals against a node-snap7 server on the
 * loopback address. One server process serves the whole fixture, while each test gets a session of
 * its own. The write test uses other addresses than the read test expects values at, so the order
 * of the tests does not matter. The last test stands outside the fixture because it needs peers
 * that are gone or silent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "comm/device_session.h"
#include "native_session_fixture.h"
#include "s7/s7_server_peer.h"
#include "support/scheduler_times.h"

namespace {

class S7SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new S7ServerPeer(); }
    static void TearDownTestSuite() { delete peer_; }
    // A fatal failure here keeps the test body from running, so no test touches an empty session_.
    void SetUp() override {
        ASSERT_NE(peer_->port, 0) << "node-snap7 server did not start (tools/install-peers.sh)";
        session_ = hmi::CreateDeviceSession(LoopbackDevice(kHmiTransportS7Tcp, peer_->port));
    }

    static S7ServerPeer* peer_;
    std::unique_ptr<hmi::IDeviceSession> session_;
};

S7ServerPeer* S7SessionTest::peer_ = nullptr;

TEST_F(S7SessionTest, ReadsEveryTypeWithScaling) {
    // The expected value is raw × scale + offset: DB1.DBD4 holds 100000, and 100000 × 0.5 + 1 =
    // 50001. DBW2 is read twice, as -2 and as 65536 - 2 = 65534, to show that the type decides the
    // sign. DB3.DBX65534.7 is bit 65534 × 8 + 7 = 524279, more than 16 bits can hold.
    struct Case {
        const char* address;
        int type;
        double scale;
        double offset;
        double value;
    } cases[] = {
        {"DB1.DBW0", kHmiValueInt16, 1, 0, 1234},
        {"db1.dbw2", kHmiValueInt16, 1, 0, -2},
        {"DB1.DBW2", kHmiValueUInt16, 1, 0, 65534},
        {"DB1.DBD4", kHmiValueInt32, 1, 0, 100000},
        {"DB1.DBD4", kHmiValueUInt32, 0.5, 1, 50001},
        {"DB1.DBD8", kHmiValueFloat32, 2, 0, 7.0},
        {"DB1.DBX12.2", kHmiValueBool, 1, 0, 1},
        {"DB1.DBX12.1", kHmiValueBool, 1, 0, 0},
        {"MX0.0", kHmiValueBool, 1, 0, 1},
        {"IW0", kHmiValueUInt16, 1, 0, 0xA500},
        {"DB3.DBX65534.7", kHmiValueBool, 1, 0, 1},
    };
    for (const Case& c : cases) {
        const hmi::IoReply reply = session_->Read(DeviceTag(c.address, c.type, c.scale, c.offset));
        EXPECT_EQ(reply.error, "") << c.address;
        EXPECT_EQ(reply.value, c.value) << c.address;
    }
}

TEST_F(S7SessionTest, WritesEveryTypeAndReadsItBack) {
    // Mostly limits of the types, such as -32768 and 4294967295. -0.15625 is -5/32, exact in
    // binary, so it can be compared for equality. DB2.DBX30.7 is the top bit of the high byte of
    // DBW30, which is why the word must read 0x8000 afterwards.
    struct Case {
        const char* address;
        int type;
        double value;
    } cases[] = {
        {"DB2.DBW0", kHmiValueInt16, -32768}, {"MW10", kHmiValueUInt16, 65535},
        {"QD4", kHmiValueInt32, -123456789},  {"DB2.DBD8", kHmiValueUInt32, 4294967295.0},
        {"MD20", kHmiValueFloat32, -0.15625}, {"DB2.DBX30.7", kHmiValueBool, 1},
        {"Q1.0", kHmiValueBool, 1},           {"DB3.DBX9000.3", kHmiValueBool, 1},
    };
    for (const Case& c : cases) {
        const HmiTag tag = DeviceTag(c.address, c.type);
        const hmi::IoReply written = session_->WriteValue(tag, c.value);
        EXPECT_EQ(written.error, "") << c.address;
        EXPECT_EQ(written.value, c.value) << c.address;
        EXPECT_EQ(session_->Read(tag).value, c.value) << c.address;
    }
    // The neighbours of a written bit stay as they were.
    EXPECT_EQ(session_->Read(DeviceTag("DB2.DBW30", kHmiValueUInt16)).value, 0x8000);
}

TEST_F(S7SessionTest, RefusalsAndCpuErrorsHaveTheirTexts) {
    EXPECT_EQ(session_->Read(DeviceTag("DB9.DBW0", kHmiValueInt16)).error,
              "PLC中不存在该数据块或区域，请检查变量地址（S7 CPU : Item not available）");
    EXPECT_EQ(session_->Read(DeviceTag("DB1.DBW300", kHmiValueInt16)).error,
              "地址超出PLC数据区范围，请检查变量地址（S7 CPU : Address out of range）");
    EXPECT_EQ(session_->WriteValue(DeviceTag("IW0", kHmiValueInt16), 1).error, "输入I区域只读");
    // 1.5 has no exact Int16 form, so the write is refused instead of rounded.
    EXPECT_EQ(session_->WriteValue(DeviceTag("MW0", kHmiValueInt16), 1.5).error, "S7只读或值无法精确表示");
    HmiTag read_only = DeviceTag("MW0", kHmiValueInt16);
    read_only.writable = false;
    EXPECT_EQ(session_->WriteValue(read_only, 1).error, "S7只读或值无法精确表示");
    EXPECT_EQ(session_->Read(DeviceTag("MB0", kHmiValueInt16)).error, "16位使用W地址，32位/浮点使用D地址");
    EXPECT_EQ(session_->WriteText(DeviceTag("MW0", kHmiValueString), "x").error, "此协议不支持字符串写入");
    // A good read on the same session shows that none of the refusals above left it unusable.
    EXPECT_EQ(session_->Read(DeviceTag("DB1.DBW0", kHmiValueInt16)).value, 1234);
}

TEST(S7Session, UnreachableAndSilentPeersFailWithinTheTimeOut) {
    // The temporary server ends with the statement below, which leaves a port number nobody
    // listens on.
    int closed_port = 0;
    { closed_port = S7ServerPeer().port; }
    auto refused = hmi::CreateDeviceSession(LoopbackDevice(kHmiTransportS7Tcp, closed_port));
    EXPECT_EQ(refused->Read(DeviceTag("MW0", kHmiValueInt16)).error,
              "连接被拒绝（PLC未运行、端口未开放或地址错误）（S7 TCP : Connection refused）");

    // A listener that accepts and never answers.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one and getsockname reads it back. The
    // kernel completes the TCP connection without an accept call, so the session gets as far as
    // the ISO step and waits there.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    auto silent = hmi::CreateDeviceSession(LoopbackDevice(kHmiTransportS7Tcp, ntohs(address.sin_port), 300));
    const UnloadedStopwatch read;
    EXPECT_EQ(silent->Read(DeviceTag("MW0", kHmiValueInt16)).error,
              "连接超时（PLC无响应）（S7 ISO : Connection error TCP : Connection timed out）");
    EXPECT_LT(read.Elapsed(), std::chrono::milliseconds(1500));
    close(listener);

    // The port is closed, yet the rack text is expected: the range check must come before any
    // connection.
    HmiDevice bad_rack = LoopbackDevice(kHmiTransportS7Tcp, closed_port);
    bad_rack.s7_rack = 8;
    EXPECT_EQ(hmi::CreateDeviceSession(bad_rack)->Read(DeviceTag("MW0", kHmiValueInt16)).error,
              "S7机架须为0～7，槽位须为0～31");
}

}  // namespace
