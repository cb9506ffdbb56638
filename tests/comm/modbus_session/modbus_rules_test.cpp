/*
 * Pins down the rules around Modbus that need no PLC: how a raw number becomes registers and back,
 * which user text a status code gives, how port names are normalized, who may hold a serial line,
 * and which devices a session is made for. Most tests walk a table of inputs and compare exact
 * messages, since those texts reach the operator. The rules build on each other: a lease is taken
 * on the normalized port name, and the session factory refuses a port or a transport it cannot
 * serve before anything is opened.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "comm/com_port_name.h"
#include "comm/device_session.h"
#include "comm/modbus_register_values.h"
#include "comm/serial_bus_lease.h"
#include "model/records/device_records.h"

namespace {

TEST(ModbusRegisterValues, WordOrdersAreTheirOwnInverse) {
    struct Case {
        int type;
        int order;
        double raw;
        std::uint16_t first, second;
    };
    // As a float, 1.0 is 0x3F800000. Order 0 puts the high word first, 1 swaps the words, 2 swaps
    // the bytes within each word, and 3 does both. An order outside 0 to 3 goes to the nearest
    // end: 7 acts as 3 and -1 as 0, which masking the low two bits would not give. Types 0, 1 and
    // 2 fill one register, types 3, 4 and 5 fill two.
    const Case cases[] = {
        {5, 0, 1.0, 0x3F80, 0x0000},
        {5, 1, 1.0, 0x0000, 0x3F80},
        {5, 2, 1.0, 0x803F, 0x0000},
        {5, 3, 1.0, 0x0000, 0x803F},
        {5, 7, 1.0, 0x0000, 0x803F},
        {5, -1, 1.0, 0x3F80, 0x0000},
        {3, 0, -2, 0xFFFF, 0xFFFE},
        {4, 0, 4294967295.0, 0xFFFF, 0xFFFF},
        {3, 1, 0x12345678, 0x5678, 0x1234},
        {1, 0, -1, 0xFFFF, 0},
        {1, 0, 123.4, 123, 0},
        {0, 0, 0.5, 1, 0},
        {2, 0, 65535, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        // The filler shows that both registers are written: a one-register type must leave 0 in
        // the second, not 0xAAAA.
        std::uint16_t registers[2] = {0xAAAA, 0xAAAA};
        ASSERT_TRUE(hmi::RegistersFromRaw(c.type, c.order, c.raw, registers)) << c.type << " " << c.raw;
        EXPECT_EQ(registers[0], c.first) << c.type << " " << c.order << " " << c.raw;
        EXPECT_EQ(registers[1], c.second) << c.type << " " << c.order << " " << c.raw;
        // Reading back with the same order undoes the write, except for what rounding took: 123.4
        // returns as 123, and the bit written from 0.5 returns as 1.
        EXPECT_EQ(hmi::RawFromRegisters(c.type, c.order, registers), c.type == 0 ? 1.0 : hmi::RoundHalfAway(c.raw));
    }
}

TEST(ModbusRegisterValues, OutOfRangeAndNonFiniteAreRefused) {
    struct Case {
        int type;
        double raw;
    };
    // Rounding comes before the range check, with halves going away from zero: for a bit, 1.5
    // becomes 2 and -0.5 becomes -1, both refused, while 0.5 above became 1 and was accepted. The
    // integer rows lie just past a limit, such as 2147483648 = 2^31 for type 3. The value 3.5e38
    // is finite as a double but above the largest float, about 3.4e38.
    const Case cases[] = {{3, 2147483648.0},
                          {1, 32768},
                          {1, -32769},
                          {2, -1},
                          {4, -1},
                          {0, 1.5},
                          {0, -0.5},
                          {5, 3.5e38},
                          {5, std::numeric_limits<double>::infinity()},
                          {1, std::numeric_limits<double>::quiet_NaN()}};
    for (const Case& c : cases) {
        std::uint16_t registers[2] = {};
        EXPECT_FALSE(hmi::RegistersFromRaw(c.type, 0, c.raw, registers)) << c.type << " " << c.raw;
    }
}

TEST(ModbusRegisterValues, StatusText) {
    // A status that is no error gives an empty text even when an old detail string is still there.
    EXPECT_EQ(hmi::ModbusStatusText(0, "stale"), "");
    EXPECT_EQ(hmi::ModbusStatusText(0xFFFFFF, nullptr), "");
    // Without a detail text the status itself is shown, as a signed decimal: 0x01000002 is
    // 16777216 + 2 = 16777218, and 0x80000000 turns negative. With a detail text, that text takes
    // the place of the number.
    EXPECT_EQ(hmi::ModbusStatusText(0x01000002, ""),
              "PLC拒绝该地址（非法数据地址），请检查变量地址与站号（状态=16777218）");
    EXPECT_EQ(hmi::ModbusStatusText(0x80000000u, nullptr), "Modbus通信失败，请检查网络与PLC（状态=-2147483648）");
    EXPECT_EQ(hmi::ModbusStatusText(0x01000502, "Error code: 111. Connection refused"),
              "无法连接PLC（连接被拒绝），请检查IP与端口（Error code: 111. Connection refused）");
    EXPECT_EQ(
        hmi::ModbusStatusText(0x01000103, "NET. Not correct response. Requested unit (unit) is not equal to responsed"),
        "PLC的应答与请求不符（站号、事务号或功能码不一致），请检查站号与网关"
        "（NET. Not correct response. Requested unit (unit) is not equal to responsed）");
}

TEST(ComPortName, OneSpellingPerPort) {
    // Blanks around the name, lower case, leading zeros and the Windows device prefix all fall
    // away, so one port has one key. Paths under /dev/ keep their case, because file names on
    // Linux depend on it.
    EXPECT_EQ(hmi::NormalizeComPortName(" com03 "), "COM3");
    EXPECT_EQ(hmi::NormalizeComPortName("\\\\.\\COM12"), "COM12");
    EXPECT_EQ(hmi::NormalizeComPortName("COM65535"), "COM65535");
    EXPECT_EQ(hmi::NormalizeComPortName("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(hmi::NormalizeComPortName(" /dev/pts/7"), "/dev/pts/7");
    struct Case {
        const char* name;
        const char* error;
    };
    const char* const invalid = "串口名称无效，请选择本机串口（/dev/ 下的设备，如 /dev/ttyUSB0）";
    // A number made only of zeros has its own message; the other rows share the general one. A
    // path that climbs out of /dev/ with ".." is refused although it starts with the right prefix.
    const Case cases[] = {{"COM", invalid},
                          {"COM123456", invalid},
                          {"TTY1", invalid},
                          {"COM+1", invalid},
                          {"/dev/../etc/passwd", invalid},
                          {"/dev/", invalid},
                          {"COM0", "串口编号必须大于0"},
                          {"COM000", "串口编号必须大于0"}};
    for (const Case& c : cases) {
        // The text matters as well as the type, so the exception is caught by hand; ADD_FAILURE
        // covers the case where nothing is thrown.
        try {
            hmi::NormalizeComPortName(c.name);
            ADD_FAILURE() << c.name;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error) << c.name;
        }
    }
}

// A project made on Windows names its port "COM249": here that is no device, and the session
// says so in the user's words, with the way to pick a port, before it opens anything.
TEST(ComPortName, AComPortThisComputerLacksIsRefusedWithHowToChooseOne) {
    HmiDevice device;
    device.transport = 1;
    device.serial_port = "COM249";
    try {
        hmi::CreateDeviceSession(device);
        ADD_FAILURE() << "a session was made for a port without a device";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        for (const char* part : {"串口 COM249 无法打开", "没有 COM 端口", "运行设置 → PLC 串口", "--serial-port"})
            EXPECT_NE(message.find(part), std::string::npos) << part << " missing from: " << message;
    }
    // An empty answer means that this message does not apply, and the caller goes on with its
    // other checks.
    EXPECT_EQ(hmi::MissingComPortMessage("/dev/ttyS0"), "");
    EXPECT_EQ(hmi::MissingComPortMessage("COMX"), "") << "a malformed name keeps its own message";
}

TEST(SerialBusLease, OneHolderPerPortHoweverSpelled) {
    hmi::SerialBusLease first;
    std::string error;
    ASSERT_TRUE(first.Acquire("COM241", 0, error)) << error;
    // Asking twice through one object is an error of its own, reported without waiting, and it
    // does not cost the lease: the second object below still finds the port taken.
    EXPECT_FALSE(first.Acquire("COM241", 0, error));
    EXPECT_EQ(error, "串口租约重复申请");
    {
        hmi::SerialBusLease second;
        // " com0241" normalizes to COM241, so it meets the first lease even inside one process,
        // and gives up when its wait of 50 runs out.
        EXPECT_FALSE(second.Acquire(" com0241", 50, error));
        EXPECT_EQ(error, "串口忙，等待其它通信请求超时");
        hmi::SerialBusLease bad;
        EXPECT_FALSE(bad.Acquire("LPT1", 50, error));
        EXPECT_EQ(error, "串口名称无效，请选择本机串口（/dev/ 下的设备，如 /dev/ttyUSB0）");
    }
    // The first lease is still held here, which shows that ports do not block each other.
    hmi::SerialBusLease other_port;
    EXPECT_TRUE(other_port.Acquire("COM242", 0, error)) << error;
}

// A device on the same serial line with other line settings is refused as settings before
// anything is sent, so the lane fails that device and keeps the line's session; a device that
// fits is served.
TEST(DeviceSessionFactory, ASerialLineRefusesTheSettingsOfADeviceThatDoesNotFit) {
    HmiDevice line;
    line.transport = 1;
    line.serial_port = "/dev/ttyS0";
    line.station = 1;
    const auto session = hmi::CreateDeviceSession(line);
    ASSERT_NE(session, nullptr);
    struct Row {
        const char* name;
        void (*change)(HmiDevice&);
        bool refused;
    };
    // A different station is the normal case on a shared line; speed, parity and stop bits belong
    // to the line itself. The parity row counts as a change only while the record's default parity
    // is not 0.
    const Row rows[] = {
        {"another station", [](HmiDevice& d) { d.station = 2; }, false},
        {"another baud", [](HmiDevice& d) { d.baud = 9600; }, true},
        {"another parity", [](HmiDevice& d) { d.parity = 0; }, true},
        {"another stop bit count", [](HmiDevice& d) { d.stop_bits = 2; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a new copy, so the changes do not add up.
        HmiDevice other = line;
        row.change(other);
        const hmi::IoReply reply = session->CheckCompatible(other);
        if (!row.refused) {
            EXPECT_EQ(reply.error, "");
            continue;
        }
        EXPECT_EQ(reply.error, "同一串口的设备必须使用相同串口参数");
        // The failure kind matters beside the text, because it separates a device with wrong
        // settings from a line that is broken.
        EXPECT_EQ(reply.failure, hmi::IoFailure::kSettingsRefused);
    }
}

TEST(DeviceSessionFactory, SessionsOpenNothingUnknownTransportsAreRefused) {
    HmiDevice device;
    device.host = "127.0.0.1";
    device.tcp_port = 1;  // nothing listens: creating must not connect
    EXPECT_NE(hmi::CreateDeviceSession(device), nullptr);
    // A station of 0 is refused when this session is made. The device keeps that 0 in the loop
    // below, where the other transports accept it at this stage.
    device.station = 0;
    EXPECT_THROW(hmi::CreateDeviceSession(device), std::runtime_error);
    // The other protocols' sessions check and connect at their first operation, not when made.
    for (int transport : {2, 3, 4, 5}) {
        device.transport = transport;
        EXPECT_NE(hmi::CreateDeviceSession(device), nullptr) << transport;
    }
    // These are the neighbours of the known range 0 to 5.
    for (int transport : {6, -1}) {
        device.transport = transport;
        try {
            hmi::CreateDeviceSession(device);
            ADD_FAILURE() << transport;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "未知通信协议");
        }
    }
}

}  // namespace
