/*
 * Drives a FINS/TCP device session against a Python server on loopback and checks both sides: the
 * values and error texts the session returns, and the request bytes the server logged. The server
 * starts before the session is made, because the device description takes its port. The session
 * connects at its first real request, so a request refused beforehand leaves the server's log
 * empty. Success is an empty error string, which is why the checks compare with "".
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "comm/device_session.h"
#include "comm/support/fake_plc_server.h"
#include "native_session_fixture.h"
#include "support/scheduler_times.h"

namespace {

HmiDevice FinsDevice(int port, int timeout_ms = 1000) { return LoopbackDevice(kHmiTransportFinsTcp, port, timeout_ms); }

TEST(FinsSession, ReadsAndWritesEveryTypeInEveryArea) {
    FakePlcServer server("fins/fins_server.py", "normal");
    auto session = hmi::CreateDeviceSession(FinsDevice(server.port()));

    // The expected values of unwritten words are 0x1000 plus the word's address: D100 gives 0x1000
    // + 0x64 = 0x1064. A read of the wrong address therefore shows up as a wrong value.
    hmi::IoReply reply = session->Read(DeviceTag("d100", kHmiValueInt16));
    EXPECT_EQ(reply.error, "");
    EXPECT_EQ(reply.value, 0x1064);
    // 0x1064: bit 2 set, bit 3 clear.
    EXPECT_EQ(session->Read(DeviceTag("D100.2", kHmiValueBool)).value, 1);
    EXPECT_EQ(session->Read(DeviceTag("D100.3", kHmiValueBool)).value, 0);
    // Scale 2 and offset -1 apply to the raw word: 0x100A is 4106, so the reading is 8211.
    EXPECT_EQ(session->Read(DeviceTag("CIO10", kHmiValueUInt16, 2, -1)).value, 0x100A * 2 - 1);
    EXPECT_EQ(session->Read(DeviceTag("A959", kHmiValueUInt16)).value, 0x1000 + 959);

    struct Case {
        const char* address;
        int type;
        double value;
    } cases[] = {
        {"D100.3", kHmiValueBool, 1},      {"CIO0.15", kHmiValueBool, 1},     {"W511", kHmiValueInt16, -2},
        {"H20", kHmiValueUInt16, 65535},   {"D300", kHmiValueInt32, -123456}, {"D302", kHmiValueUInt32, 4000000000.0},
        {"D32766", kHmiValueFloat32, 1.5}, {"W3.0", kHmiValueBool, 0},
    };
    // Runs after the reads above, since it sets D100.3, which they expect clear. The two-word
    // values at D300 and D302 sit side by side, so neither may spill over, and D32766 fills the
    // last two DM words. Exact comparison holds because each value, 1.5 included, fits its type
    // without rounding.
    for (const Case& c : cases) {
        const HmiTag tag = DeviceTag(c.address, c.type);
        EXPECT_EQ(session->WriteValue(tag, c.value).error, "") << c.address;
        EXPECT_EQ(session->Read(tag).value, c.value) << c.address;
    }
    // A logged line is a three-character prefix and then hex bytes parted by spaces, so n bytes
    // take 3 + 3n - 1 characters; the 20-byte handshake makes 62.
    const std::vector<std::string> lines = server.Lines();
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("BAD", 0), std::string::npos) << line;
    // Stops the test here if requests are missing, as lines[1] and lines[2] are indexed below.
    ASSERT_GE(lines.size(), 3u);
    // One handshake for the whole session; D100 is DM word 100 (area 0x82, bit 0, count 1) and
    // D100.2 one DM bit (area 0x02, bit 2).
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.size() == 3 + 20 * 3 - 1; }), 1);
    // Skips the prefix and 28 bytes: the 16-byte TCP header, the 10-byte FINS header and the
    // two-byte command code. What remains is area, word address, bit and count.
    EXPECT_EQ(lines[1].substr(3 + 3 * 28), "82 00 64 00 00 01");
    EXPECT_EQ(lines[2].substr(3 + 3 * 28), "02 00 64 02 00 01");
    // The write of D100.3 from the first case: bit 3 of word 0x64, count 1, then the data byte 01.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.ends_with("02 00 64 03 00 01 01"); }),
              lines.end());
}

TEST(FinsSession, WordOrdersPlaceTheBytesOfTwoWordValues) {
    FakePlcServer server("fins/fins_server.py", "normal");
    auto session = hmi::CreateDeviceSession(FinsDevice(server.port()));
    // Indexed by word_order: 0 sends the high byte first, 1 swaps the words, 2 swaps the bytes
    // within each word, 3 does both.
    const char* wire[] = {"11 22 33 44", "33 44 11 22", "22 11 44 33", "44 33 22 11"};
    for (int order = 0; order < 4; ++order) {
        HmiTag tag = DeviceTag("D200", kHmiValueInt32);
        tag.word_order = order;
        ASSERT_EQ(session->WriteValue(tag, 0x11223344).error, "");
        // A round trip alone would also pass if reading and writing shared the same wrong order,
        // so the bytes on the wire are checked as well.
        EXPECT_EQ(session->Read(tag).value, 0x11223344) << order;
        const std::vector<std::string> lines = server.Lines(100);
        ASSERT_FALSE(lines.empty());
        // Only the write exceeds 105 characters: its 38 bytes take 116, a read request's 34 take
        // 104. Taking the first match relies on Lines returning just what came since the previous
        // round.
        const auto write =
            std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.size() > 3 * 35; });
        ASSERT_NE(write, lines.end());
        EXPECT_TRUE(write->ends_with(wire[order])) << *write;
    }
}

TEST(FinsSession, RefusalsComeBeforeTheNetwork) {
    FakePlcServer server("fins/fins_server.py", "normal");
    auto session = hmi::CreateDeviceSession(FinsDevice(server.port()));
    EXPECT_EQ(session->Read(DeviceTag("DM100", kHmiValueInt16)).error, "FINS地址超出CS/CJ区域范围");
    EXPECT_EQ(session->Read(DeviceTag("D100.3", kHmiValueInt16)).error, "FINS位须带0～15位号，字不能带位号");
    // A float needs two words, and the second would be D32768, one past the end of the area.
    EXPECT_EQ(session->Read(DeviceTag("D32767", kHmiValueFloat32)).error, "FINS地址超出CS/CJ区域范围");
    EXPECT_EQ(session->WriteValue(DeviceTag("A500", kHmiValueInt16), 1).error, "FINS辅助A区域只读保护");
    EXPECT_EQ(session->WriteText(DeviceTag("D0", kHmiValueString), "x").error, "此协议不支持字符串写入");
    EXPECT_TRUE(server.Lines().empty());
    // The value is converted once the connection stands: only the handshake goes out.
    EXPECT_EQ(session->WriteValue(DeviceTag("D0", kHmiValueInt16), 0.5).error, "FINS只读或值无法精确表示");
    EXPECT_EQ(server.Lines().size(), 1u);

    HmiDevice low_port = FinsDevice(80);
    EXPECT_EQ(hmi::CreateDeviceSession(low_port)->Read(DeviceTag("D0", kHmiValueInt16)).error,
              "FINS TCP端口须为1024～65535");
}

TEST(FinsSession, DeviceAndConnectionFailuresCarryTheirCodes) {
    struct Case {
        const char* mode;
        std::string error;
    } cases[] = {
        {"endcode=1103", "FINS：命令参数错误，请检查变量地址与数量（结束码 0x1103）"},
        {"wrong-sid", "FINS：PLC未应答该命令，请检查网络与PLC是否在线（库错误码 0x8007）"},
        {"close", "FINS：命令或应答报文不完整，请检查网络与PLC是否在线（库错误码 0x870C）"},
        {"handshake=21",
         "FINS握手被拒绝：本机节点号已在PLC上连接，请检查本机节点号与PLC的FINS/TCP设置（错误码 0x8905）"},
    };
    for (const Case& c : cases) {
        FakePlcServer server("fins/fins_server.py", c.mode);
        auto session = hmi::CreateDeviceSession(FinsDevice(server.port()));
        const hmi::IoReply reply = session->Read(DeviceTag("D0", kHmiValueInt16));
        EXPECT_EQ(reply.error, c.error) << c.mode;
        // A failed read reports 0.
        EXPECT_EQ(reply.value, 0) << c.mode;
    }

    // The temporary server is gone by the end of this statement, leaving a port number on which it
    // no longer listens.
    int closed_port = 0;
    { closed_port = FakePlcServer("fins/fins_server.py", "normal").port(); }
    EXPECT_EQ(hmi::CreateDeviceSession(FinsDevice(closed_port))->Read(DeviceTag("D0", kHmiValueInt16)).error,
              "FINS连接失败：无法连接PLC或未收到握手答复，请检查IP、端口与网络（错误码 0x8A1B）");

    FakePlcServer silent("fins/fins_server.py", "silent");
    auto session = hmi::CreateDeviceSession(FinsDevice(silent.port(), 300));
    const UnloadedStopwatch read;
    EXPECT_EQ(session->Read(DeviceTag("D0", kHmiValueInt16)).error,
              "FINS：命令或应答报文不完整，请检查网络与PLC是否在线（库错误码 0x870C）");
    // The limit is five times the 300 ms timeout, so a read that hangs on a silent server fails
    // the test.
    EXPECT_LT(read.Elapsed(), std::chrono::milliseconds(1500));
}

}  // namespace
