/*
 * Checks how address text becomes a Modbus function and offset, and how the device's driver
 * changes the result. Tables feed ResolveModbusAddress, ParseUnsignedTail and ValidateTagDataType,
 * and single cases cover DescribeTagRoute, which turns the same resolution into text for display.
 * Errors are compared word for word, so changing a message in the library means changing it here
 * too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/modbus_address.h"
#include "model/records/device_records.h"

namespace {

// Transport 0 goes with the Modbus drivers used here; a driver that needs another transport is
// refused as a mismatch, as the siemens.s7.tcp row shows.
HmiDevice PackDevice(const char* driver_id, int transport = 0) {
    HmiDevice device;
    device.driver_id = driver_id;
    device.transport = transport;
    return device;
}

// function is the code the caller asks for and expected_function the one that comes back, which
// differs when the address itself names an area: 40101 asked with 1 gives 3. It is checked for
// refused addresses too.
struct ResolveCase {
    const char* driver_id;
    const char* text;
    unsigned function;
    bool for_write;
    unsigned count;
    int expected_function;
    int expected_offset;  // -1: refused
    const char* error;
};

// Plain numbers from 1 to 9999, and five-digit ones starting with 1, 3 or 4, count from one, so
// 40101 is offset 100. Forms with an X, such as 4X100, count from zero. Other numbers, such as
// 10000, are used as the offset with the requested function. Device letters add a base that
// depends on the driver: X10 on xinje.xd is 20480 + 10 = 20490. The last register touched may not
// pass 65535, so 4X65535 is valid for one word but not for two.
TEST(ModbusAddress, Resolution) {
    const char* standard = "modbus.standard";
    const char* xd = "xinje.xd.modbus.legacy";
    const char* xd5e = "xinje.xd5e.modbus";
    const char* hu = "inovance.hu.modbus.legacy";
    const std::vector<ResolveCase> cases = {
        {standard, " 4 0 0 0 1 ", 3, false, 1, 3, 0, ""},
        {standard, "40101", 1, false, 1, 3, 100, ""},
        {standard, "4x100", 1, true, 2, 3, 100, ""},
        {standard, "3X7", 3, false, 1, 4, 7, ""},
        {standard, "1x0", 3, false, 1, 2, 0, ""},
        {standard, "0x10", 3, false, 1, 1, 10, ""},
        {standard, "0x1a", 4, false, 1, 4, 26, ""},
        {standard, "0XFFFFF", 3, false, 1, 3, -1, "地址格式错误"},
        {standard, "4X65535", 3, false, 1, 3, 65535, ""},
        {standard, "4X65535", 3, false, 2, 3, -1, "多字数据超出地址边界"},
        {standard, "4X65536", 3, false, 1, 3, -1, "地址格式错误"},
        {standard, "9999", 3, false, 1, 1, 9998, ""},
        {standard, "10000", 4, false, 1, 4, 10000, ""},
        {standard, "30001", 3, false, 1, 4, 0, ""},
        {standard, "10001", 3, false, 1, 2, 0, ""},
        {standard, "0", 2, false, 1, 2, 0, ""},
        {standard, "65536", 3, false, 1, 3, -1, "软元件地址格式错误"},
        {standard, "99999999999", 3, false, 1, 3, -1, "地址格式错误"},
        {standard, "4X-1", 3, false, 1, 3, -1, "地址编号不能带正负号"},
        {standard, "+5", 3, false, 1, 3, -1, "地址编号不能带正负号"},
        {standard, "", 3, false, 1, 3, -1, "地址为空"},
        {standard, "  ", 3, false, 1, 3, -1, "地址为空"},
        {standard, "D", 3, false, 1, 3, -1, "软元件地址格式错误"},
        {standard, "D100", 3, false, 1, 3, 100, ""},
        {standard, "d100", 3, true, 2, 3, 100, ""},
        {xd5e, "X0", 3, false, 1, 1, 20480, ""},
        {hu, "X0", 3, false, 1, 2, 63488, ""},
        {xd5e, "X0", 3, true, 1, 1, -1, "输入寄存器/离散输入为只读，禁止写入"},
        {hu, "X0", 3, true, 1, 2, -1, "输入寄存器/离散输入为只读，禁止写入"},
        {xd, "X10", 3, false, 1, 1, 20490, ""},
        {xd, "HD0", 3, true, 1, 3, 41088, ""},
        {standard, "HD5", 3, false, 1, 3, 5, ""},
        {xd, "S1", 3, false, 1, 1, 28673, ""},
        {hu, "S1", 3, false, 1, 1, 57345, ""},
        {xd, "Y2", 3, true, 1, 1, 24578, ""},
        {hu, "Y2", 3, true, 1, 1, 64514, ""},
        {xd, "TD2", 3, false, 1, 3, 32770, ""},
        {xd, "TD2", 3, true, 1, 3, -1, "输入寄存器/离散输入为只读，禁止写入"},
        {xd, "HSCD1", 3, false, 1, 3, 50305, ""},
        {xd, "SM28671", 3, false, 1, 1, 65535, ""},
        {xd, "SM28672", 3, false, 1, 1, -1, "地址超出Modbus范围"},
        {xd, "FS2879", 3, false, 1, 3, 65535, ""},
        {xd, "FS2879", 3, false, 2, 3, -1, "多字数据超出地址边界"},
        {standard, "Q5", 3, false, 1, 3, -1, "当前系列暂不支持该软元件；可使用标准Modbus原始地址"},
        {standard, "3X5", 3, true, 1, 4, -1, "输入寄存器/离散输入为只读，禁止写入"},
        {standard, "40001", 3, false, 0, 3, -1, "多字数据超出地址边界"},
        {standard, "40001", 0, false, 1, 0, -1, "读取功能码必须为1/2/3/4"},
        {standard, "40001", 5, false, 1, 5, -1, "读取功能码必须为1/2/3/4"},
        {"siemens.s7.tcp", "40001", 3, false, 1, 3, -1, "设备包与当前通信方式不匹配"},
        {"acme", "40001", 3, false, 1, 3, -1, "设备包不存在：acme"},
    };
    // The cases don't depend on each other, and EXPECT lets the loop go on after a mismatch; what
    // names the driver and text of the failing row.
    for (const ResolveCase& c : cases) {
        const hmi::ModbusAddress address =
            hmi::ResolveModbusAddress(PackDevice(c.driver_id), c.text, c.function, c.for_write, c.count);
        const std::string what = std::string(c.driver_id) + " [" + c.text + "]";
        EXPECT_EQ(address.ok, c.expected_offset >= 0) << what;
        EXPECT_EQ(address.error, c.error) << what;
        EXPECT_EQ(address.function, c.expected_function) << what;
        // A refused address must report offset 0, so the -1 in the table is only a marker and is
        // never compared with the result.
        EXPECT_EQ(address.offset, c.expected_offset >= 0 ? c.expected_offset : 0) << what;
    }
}

TEST(ModbusAddress, NativeDevicesAndMissingDrivers) {
    HmiDevice s7;
    // No driver id is set here; transport 3 alone is enough to select the native protocol, which
    // has no Modbus offset to return.
    s7.transport = 3;
    EXPECT_EQ(hmi::ResolveModbusAddress(s7, "DB1.DBW0", 3, false, 1).error,
              "此设备包使用原生协议地址校验，不使用 Modbus 地址转换");
    HmiDevice unknown_profile;
    // With neither a driver id nor a known profile, no driver is found, which gives a different
    // error from an unknown driver id.
    unknown_profile.profile = 3;
    EXPECT_EQ(hmi::ResolveModbusAddress(unknown_profile, "40001", 3, false, 1).error, "设备驱动不存在");
}

// Parsing begins at start and must use up the rest of the text, so 12ab fails. A start at or past
// the end fails as well. Leading blanks are allowed, and so is a second 0x in base 16. The limit
// is 32 unsigned bits, and the value is returned as an int, so 4294967295 shows up as -1 with ok
// set.
TEST(ModbusAddress, UnsignedTail) {
    struct Case {
        const char* text;
        std::size_t start;
        int radix;
        bool ok;
        int value;
    };
    const std::vector<Case> cases = {
        {"4X100", 2, 10, true, 100},     {"0X1a", 2, 16, true, 26},       {"0x0x1F", 2, 16, true, 31},
        {"D", 1, 10, false, 0},          {"D", 2, 10, false, 0},          {"12ab", 0, 10, false, 0},
        {"4294967295", 0, 10, true, -1}, {"4294967296", 0, 10, false, 0}, {" 7", 0, 10, true, 7},
        {"-0", 0, 10, true, 0},          {"-5", 0, 10, false, 0},
    };
    for (const Case& c : cases) {
        const hmi::UnsignedTail tail = hmi::ParseUnsignedTail(c.text, c.start, c.radix);
        EXPECT_EQ(tail.ok, c.ok) << c.text;
        // The value is compared only after a success, so this test sets no rule for what a failed
        // parse leaves in it.
        if (c.ok) {
            EXPECT_EQ(tail.value, c.value) << c.text;
        }
    }
}

// Type 0 is BOOL and belongs to bit addresses, while type 1 needs a word address; type 7 is out of
// range. The plain address 1 is a coil and so takes only BOOL, although function 3 is requested.
// Errors in the address or driver come back through the same message.
TEST(ModbusAddress, TagDataType) {
    struct Case {
        const char* driver_id;
        const char* text;
        unsigned type;
        unsigned function;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"modbus.standard", "40001", 7, 3, "变量数据类型无效"},
        {"modbus.standard", "4X1", 1, 3, ""},
        {"modbus.standard", "4X1", 0, 3, "数据类型不适用于地址区域 4X"},
        {"modbus.standard", "0x1F", 1, 3, "数据类型不适用于地址区域 0X"},
        {"modbus.standard", "0x1F", 0, 3, ""},
        {"modbus.standard", "40001", 0, 3, "字寄存器不能直接使用 BOOL；请使用位地址"},
        {"modbus.standard", "1", 1, 3, "位地址只能使用 BOOL 数据类型"},
        {"modbus.standard", "1", 0, 3, ""},
        {"xinje.xd.modbus.legacy", "D0", 0, 3, "数据类型不适用于地址区域 D"},
        {"xinje.xd.modbus.legacy", "HD0", 5, 3, ""},
        {"xinje.xd.modbus.legacy", "Q1", 0, 3, "当前系列暂不支持该软元件；可使用标准Modbus原始地址"},
        {"acme", "D0", 1, 3, "设备包不存在：acme"},
    };
    for (const Case& c : cases) {
        // An empty message means that the type is accepted.
        EXPECT_EQ(hmi::ValidateTagDataType(PackDevice(c.driver_id), c.text, c.type, c.function, false, 1), c.message)
            << c.driver_id << " " << c.text;
    }
}

TEST(ModbusAddress, RouteDescription) {
    const hmi::TagRoute standard = hmi::DescribeTagRoute(PackDevice("modbus.standard"), "40001", 3, false, 1);
    EXPECT_TRUE(standard.ok);
    // The two write functions are for one value and for several: FC6 and FC16 for registers, FC5
    // and FC15 for coils.
    EXPECT_EQ(standard.summary, "FC3 · 偏移 0 · 可读写 · 写入 FC6 / FC16");
    EXPECT_EQ(standard.driver_name, "标准 Modbus");
    EXPECT_EQ(standard.area_name, "");

    const hmi::TagRoute input = hmi::DescribeTagRoute(PackDevice("xinje.xd.modbus.legacy"), "X3", 3, false, 1);
    EXPECT_EQ(input.function, 1);
    // The driver's X base of 20480 plus 3.
    EXPECT_EQ(input.offset, 20483);
    EXPECT_EQ(input.area_name, "X");
    EXPECT_EQ(input.area_hint, "X<零基编号>（输入位）");
    EXPECT_FALSE(input.writable);
    // A read-only area has no write functions, so the route is empty and the summary leaves that
    // part out.
    EXPECT_EQ(input.write_route, "");
    EXPECT_EQ(input.summary, "FC1 · 偏移 20483 · 只读");

    const hmi::TagRoute coil = hmi::DescribeTagRoute(PackDevice("modbus.standard"), "0X4", 3, false, 1);
    EXPECT_EQ(coil.summary, "FC1 · 偏移 4 · 可读写 · 写入 FC5 / FC15");
    EXPECT_EQ(hmi::DescribeTagRoute(PackDevice("xinje.xd.modbus.legacy"), "HD0", 3, false, 1).summary,
              "FC3 · 偏移 41088 · 可读写 · 写入 FC6 / FC16");
    EXPECT_EQ(hmi::DescribeTagRoute(PackDevice("modbus.standard"), "3X2", 3, false, 1).summary, "FC4 · 偏移 2 · 只读");

    HmiDevice s7;
    s7.transport = 3;
    const hmi::TagRoute native = hmi::DescribeTagRoute(s7, "DB1.DBW0", 3, false, 1);
    EXPECT_FALSE(native.ok);
    EXPECT_EQ(native.driver_key, "siemens.s7.tcp");
    // The driver and area are still filled in for a native address, although ok is false, so a
    // caller must test ok and not look for empty fields.
    EXPECT_EQ(native.area_name, "DB");
    EXPECT_EQ(native.summary, "此设备包使用原生协议地址校验，不使用 Modbus 地址转换");
    EXPECT_EQ(native.error, native.summary);

    const hmi::TagRoute missing = hmi::DescribeTagRoute(PackDevice("acme"), "D0", 3, false, 1);
    EXPECT_EQ(missing.summary, "设备包不存在：acme");
    // The address text is kept even when the driver is unknown, and the summary then carries the
    // error.
    EXPECT_EQ(missing.address, "D0");
}

}  // namespace
