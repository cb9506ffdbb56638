/*
 * Drives MC 3E device sessions over loopback TCP against a scripted Python server and judges them
 * by two things: the reply each call returns and the log lines the server kept. Each test starts
 * its own server in a named mode, builds a session on its port, makes calls and only then fetches
 * the lines, where "RX " marks a received frame, "ACCEPT" a connection and "BAD" a broken protocol
 * rule. The tests cover exact request bytes, refusals made before sending, faulty or absent
 * answers, and when a connection is kept or dropped. The last one compares the frames with those
 * of an independent Node client.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "comm/device_session.h"
#include "comm/support/fake_plc_server.h"
#include "native_session_fixture.h"
#include "support/scheduler_times.h"

namespace {

// `rfind` with position 0 can match only at the start, so this is a prefix test. An empty list
// passes too, which is why callers also check that frames arrived.
bool NoProtocolBreaks(const std::vector<std::string>& lines) {
    return std::none_of(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("BAD", 0) == 0; });
}

// The frames among the server's lines, without its connection and protocol notes.
std::vector<std::string> Frames(const std::vector<std::string>& lines) {
    std::vector<std::string> frames;
    // The "RX " prefix stays on each frame, so byte n of a frame starts at character 3 + 3n. The
    // tests below that cut or replace parts of a frame count on this.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(frames),
                 [](const std::string& line) { return line.rfind("RX ", 0) == 0; });
    return frames;
}

long Connections(const std::vector<std::string>& lines) { return std::count(lines.begin(), lines.end(), "ACCEPT"); }

TEST(McSession, ReadsAndWritesEveryTypeInExactFrames) {
    FakePlcServer server("mc/mc3e_server.py", "normal");
    auto session = hmi::CreateDeviceSession(LoopbackDevice(kHmiTransportMc3eTcp, server.port()));

    hmi::IoReply reply = session->Read(DeviceTag("D100", kHmiValueInt16));
    EXPECT_EQ(reply.error, "");
    // The expected readings follow the address: D100 is 0x64, giving 0x2064. W addresses are
    // hexadecimal, so W10 gives 0x2010 and not a value for decimal ten.
    EXPECT_EQ(reply.value, 0x2064);
    // Two points, the first word the low one.
    EXPECT_EQ(session->Read(DeviceTag("d200", kHmiValueUInt32)).value, 0x20C920C8);
    EXPECT_EQ(session->Read(DeviceTag("X1F", kHmiValueBool)).value, 1);
    // Scale is applied before offset: 0x2010 is 8208, half of it 4104, plus 1 makes 4105.
    EXPECT_EQ(session->Read(DeviceTag("W10", kHmiValueUInt16, 0.5, 1)).value, 0x2010 * 0.5 + 1);

    struct Case {
        const char* address;
        int type;
        double value;
    } cases[] = {
        {"D300", kHmiValueInt16, -2},    {"W1F0", kHmiValueUInt16, 65535}, {"D400", kHmiValueInt32, -123456789},
        {"D500", kHmiValueFloat32, 2.5}, {"M0", kHmiValueBool, 1},         {"M1", kHmiValueBool, 0},
        {"Y7", kHmiValueBool, 1},        {"B1A", kHmiValueBool, 1},        {"L3", kHmiValueBool, 0},
    };
    // Each value is written and read back through the same session, so an encoding error in one
    // direction shows up. The values sit where types differ: -2 needs the sign of a 16-bit word,
    // 65535 needs its absence, and the 32-bit values span two words.
    for (const Case& c : cases) {
        const HmiTag tag = DeviceTag(c.address, c.type);
        EXPECT_EQ(session->WriteValue(tag, c.value).error, "") << c.address;
        EXPECT_EQ(session->Read(tag).value, c.value) << c.address;
    }
    const std::vector<std::string> lines = server.Lines();
    EXPECT_EQ(Connections(lines), 1);
    ASSERT_FALSE(Frames(lines).empty());
    // Little-endian fields: after the route come length 0x000c (the 12 bytes that follow), timer
    // 10, command 0401 with subcommand 0000 for words, start 0x000064, device code a8 for D, and
    // one point.
    EXPECT_EQ(Frames(lines)[0], "RX 50 00 00 ff ff 03 00 0c 00 0a 00 01 04 00 00 64 00 00 a8 01 00");
    EXPECT_TRUE(NoProtocolBreaks(lines));
    // The write of 1 to M0: command 1401 with subcommand 0001 for bits, device code 90, one point.
    // The single bit travels in the high half of the last byte, hence 10 and not 01.
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "RX 50 00 00 ff ff 03 00 0d 00 0a 00 01 14 01 00 00 00 00 90 01 00 10"),
        lines.end());
}

TEST(McSession, RefusalsNeverReachTheNetwork) {
    FakePlcServer server("mc/mc3e_server.py", "normal");
    auto session = hmi::CreateDeviceSession(LoopbackDevice(kHmiTransportMc3eTcp, server.port()));
    EXPECT_EQ(session->Read(DeviceTag("M100", kHmiValueInt16)).error, "MC位/字类型不符");
    EXPECT_EQ(session->Read(DeviceTag("D0", kHmiValueBool)).error, "MC位/字类型不符");
    EXPECT_EQ(session->WriteValue(DeviceTag("X0", kHmiValueBool), 1).error, "MC输入X区域只读");
    // An Int16 ends at 32767, so 70000 has to be refused and not cut down to its low 16 bits.
    EXPECT_EQ(session->WriteValue(DeviceTag("D0", kHmiValueInt16), 70000).error, "MC只读或值无法精确表示");
    EXPECT_EQ(session->WriteText(DeviceTag("D0", kHmiValueString), "x").error, "此协议不支持字符串写入");
    // Checked after all five refusals, so one frame from any of them fails the test. A bare
    // connection would not, since only "RX " lines are counted.
    EXPECT_TRUE(Frames(server.Lines()).empty());

    HmiDevice named = LoopbackDevice(kHmiTransportMc3eTcp, server.port());
    named.host = "localhost";
    EXPECT_EQ(hmi::CreateDeviceSession(named)->Read(DeviceTag("D0", kHmiValueInt16)).error,
              "原生协议请填IPv4地址及有效端口");
}

TEST(McSession, FaultyAnswersHaveTheirTexts) {
    struct Case {
        const char* mode;
        const char* address;
        int type;
        const char* error;
    } cases[] = {
        {"wrong-station", "D0", kHmiValueInt16, "MC响应头/路由/长度无效"},
        {"long", "D0", kHmiValueInt16, "MC数据长度与请求不一致"},
        {"long", "D0", kHmiValueInt32, "MC数据长度与请求不一致"},
        {"short", "D0", kHmiValueInt16, "TCP连接关闭或接收失败"},
        {"close", "M0", kHmiValueBool, "TCP连接关闭或接收失败"},
        {"endcode=80", "D0", kHmiValueInt16, "MC：PLC拒绝了该请求，请检查变量地址与PLC设置（结束码 0x0050）"},
        {"endcode=49241", "D0", kHmiValueFloat32,
         "MC：以太网模块拒绝了该请求，请检查模块的MC协议设置（结束码 0xC059）"},
    };
    // A new server and session for each case, so that no connection state carries over from one
    // fault to the next. The end codes are given in decimal and shown in hexadecimal: 80 is 0x0050
    // and 49241 is 0xC059.
    for (const Case& c : cases) {
        FakePlcServer server("mc/mc3e_server.py", c.mode);
        auto session = hmi::CreateDeviceSession(LoopbackDevice(kHmiTransportMc3eTcp, server.port()));
        const hmi::IoReply reply = session->Read(DeviceTag(c.address, c.type));
        EXPECT_EQ(reply.error, c.error) << c.mode;
        EXPECT_EQ(reply.value, 0) << c.mode;
    }
}

// An end code arrives in a well-formed answer, so the stream is still in step and the connection
// can serve the next request. After a wrong route that no longer holds, and the next read has to
// connect again.
TEST(McSession, EndCodesKeepTheConnectionAndOtherFaultsCloseIt) {
    FakePlcServer refusing("mc/mc3e_server.py", "endcode=80");
    auto session = hmi::CreateDeviceSession(LoopbackDevice(kHmiTransportMc3eTcp, refusing.port()));
    session->Read(DeviceTag("D0", kHmiValueInt16));
    session->Read(DeviceTag("D1", kHmiValueInt16));
    std::vector<std::string> lines = refusing.Lines();
    // Two frames prove that the second read was really sent; without that, one connection would
    // prove little.
    EXPECT_EQ(Frames(lines).size(), 2u);
    EXPECT_EQ(Connections(lines), 1);

    FakePlcServer misrouting("mc/mc3e_server.py", "wrong-station");
    session = hmi::CreateDeviceSession(LoopbackDevice(kHmiTransportMc3eTcp, misrouting.port()));
    EXPECT_EQ(session->Read(DeviceTag("D0", kHmiValueInt16)).error, "MC响应头/路由/长度无效");
    EXPECT_EQ(session->Read(DeviceTag("D1", kHmiValueInt16)).error, "MC响应头/路由/长度无效");
    lines = misrouting.Lines();
    EXPECT_EQ(Frames(lines).size(), 2u);
    EXPECT_EQ(Connections(lines), 2);
}

TEST(McSession, SilentAndMissingServersFailWithinTheDeadline) {
    FakePlcServer silent("mc/mc3e_server.py", "silent");
    auto session = hmi::CreateDeviceSession(LoopbackDevice(kHmiTransportMc3eTcp, silent.port(), 300));
    // The device time-out is 300 ms, and the bound of 1500 ms leaves room for a slow machine while
    // still catching a wait that ignores the deadline.
    const UnloadedStopwatch read;
    EXPECT_EQ(session->Read(DeviceTag("D0", kHmiValueInt16)).error, "通信等待超时或连接失效");
    EXPECT_LT(read.Elapsed(), std::chrono::milliseconds(1500));

    // The temporary server is gone once its port has been read, which leaves a port number that
    // was free a moment ago and should have no listener.
    int closed_port = 0;
    { closed_port = FakePlcServer("mc/mc3e_server.py", "normal").port(); }
    session = hmi::CreateDeviceSession(LoopbackDevice(kHmiTransportMc3eTcp, closed_port));
    const std::string error = session->Read(DeviceTag("D0", kHmiValueInt16)).error;
    // Either text is accepted, as a failed connect may be reported as a refusal or as a general
    // failure.
    EXPECT_TRUE(error == "TCP连接被拒绝" || error == "TCP连接失败") << error;
}

// A request routed to another station carries a monitoring timer of 10 × 250 ms: the module
// that routes it gives up on a late station then and says so with C05E. Whether the module or,
// with a shorter device time-out, the session gives up first, the request went out and may have
// been carried out: its result is unknown.
TEST(McSession, ALateRoutedStationIsUnansweredWhoeverGivesUpFirst) {
    struct Case {
        const char* mode;
        const char* error;
        hmi::IoFailure failure;
    } cases[] = {
        {"endcode=49246", "MC：以太网模块在监视时间内未收到CPU的应答，请检查目标CPU是否运行（结束码 0xC05E）",
         hmi::IoFailure::kTargetSilent},
        {"silent", "通信等待超时或连接失效", hmi::IoFailure::kUnanswered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        FakePlcServer server("mc/mc3e_server.py", c.mode);
        // 300 ms is far below the 2500 ms of the monitoring timer, so in the silent case it is the
        // session that gives up first.
        HmiDevice routed = LoopbackDevice(kHmiTransportMc3eTcp, server.port(), 300);
        routed.native_network = 1;
        routed.native_node = 2;
        const hmi::IoReply reply = hmi::CreateDeviceSession(routed)->Read(DeviceTag("D100", kHmiValueInt16));
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.failure, c.failure);
        EXPECT_TRUE(hmi::ResultUnknown(reply.failure));
        const std::vector<std::string> lines = server.Lines();
        EXPECT_TRUE(NoProtocolBreaks(lines));
        // Exactly one frame: a request whose result is unknown must not be sent a second time.
        ASSERT_EQ(Frames(lines).size(), 1u);
        // 35 characters are "RX " and the first 11 bytes, up to and including the timer. Network
        // 01 and station 02 stand in the route, and the timer is still 10 although the device
        // time-out is shorter.
        EXPECT_EQ(Frames(lines)[0].substr(0, 35), "RX 50 00 01 ff ff 03 02 0c 00 0a 00");
    }
}

TEST(McSession, RequestsMatchMcprotocolApartFromTheTimer) {
    FakePlcServer reference("mc/mc3e_server.py", "normal", {"--any-timer"});
    ASSERT_NE(reference.port(), 0);
    PeerProcess node({"/usr/bin/env", "node", std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/mc/mc_client_capture.js",
                      std::to_string(reference.port())});
    // The client has to finish before the server's lines are fetched, or its frames could be
    // missing from them.
    node.readToEnd(10000);
    std::vector<std::string> theirs = Frames(reference.Lines());
    ASSERT_EQ(theirs.size(), 2u) << "mcprotocol did not run (tools/install-peers.sh)";

    FakePlcServer server("mc/mc3e_server.py", "normal");
    auto session = hmi::CreateDeviceSession(LoopbackDevice(kHmiTransportMc3eTcp, server.port()));
    session->Read(DeviceTag("D100", kHmiValueInt16));
    // 4660 is 0x1234: its two bytes differ, so a swapped byte order would show in the comparison.
    session->WriteValue(DeviceTag("D200", kHmiValueInt16), 4660);
    std::vector<std::string> ours = Frames(server.Lines());
    // mcprotocol sends a monitoring timer of 16 (4 s), this system 10 (2.5 s): bytes 9 and 10.
    for (std::vector<std::string>* lines : {&theirs, &ours})
        for (std::string& line : *lines) line.replace(3 + 3 * 9, 5, "..");
    // The replacement began at character 3 + 27 = 30 and covered five characters, two bytes and
    // the space between them. All else must match, including the number and order of the frames.
    EXPECT_EQ(ours, theirs);
}

}  // namespace
