/*
 * Checks the address rules of the native PLC protocols: Siemens S7 through its own parser, then
 * S7, MC and FINS through the common validation that takes the device's transport into account.
 * Each row gives an address text, a value type and the direction, with the exact message expected;
 * an empty message means accepted. The type matters as much as the text, since it sets how many
 * bytes or registers must still fit behind the start address. The direction matters for areas that
 * may be read but not written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/native_address_rules.h"
#include "comm/s7_address.h"
#include "model/records/device_records.h"
#include "model/records/tag_record.h"

namespace {

HmiTag TagAt(const char* address, int value_type) {
    HmiTag tag;
    tag.source = 3;
    tag.address = address;
    tag.value_type = value_type;
    return tag;
}

// These three texts recur in the table and are compared whole, so a changed wording in the parser
// must be changed here too.
constexpr const char* kBitMessage = "位地址须包含0～7位号，如DB1.DBX0.2、M0.0";
constexpr const char* kWidthMessage = "16位使用W地址，32位/浮点使用D地址";
constexpr const char* kSpanMessage = "地址跨越64KiB区域边界";

TEST(S7Address, Parse) {
    struct Case {
        const char* address;
        int type;
        bool for_write;
        const char* error;
        // Rows that expect an error stop at the message: the fields after it are compared only for
        // accepted addresses. A bit of -1 stands for a whole word or double word.
        int area = 0;
        int db = 0;
        int offset = 0;
        int bit = -1;
        int size = 0;
    };
    // The areas are 0x81 for I, 0x82 for Q, 0x83 for M and 0x84 for DB. An area has 65536 bytes,
    // and offset plus size may reach that but not pass it: MD65532 ends at 65532 + 4 = 65536 and
    // fits, MD65533 would end at 65537. The twenty-digit offset must get the same message, not
    // wrap round to a small number. Types 1 and 2 need a W address, types 3, 4 and 5 a D address.
    const std::vector<Case> cases = {
        {"db1.dbx0.2", 0, false, "", 0x84, 1, 0, 2, 1},
        {"DB1.DB3.7", 0, true, "", 0x84, 1, 3, 7, 1},
        {"M0.0", 0, true, "", 0x83, 0, 0, 0, 1},
        {"MX0.0", 0, false, "", 0x83, 0, 0, 0, 1},
        {"Q65535.7", 0, true, "", 0x82, 0, 65535, 7, 1},
        {"M0", 0, false, kBitMessage},
        {"M0.", 0, false, kBitMessage},
        {"M.1", 0, false, kBitMessage},
        {"DB1.DBX0.8", 0, false, kBitMessage},
        {"M0.0.1", 0, false, kBitMessage},
        {"M65536.0", 0, false, kSpanMessage},
        {"M99999999999999999999.0", 0, false, kSpanMessage},
        {"DB0.DBW0", 1, false, "DB块号必须为1～65535"},
        {"DB65536.DBW0", 1, false, "DB块号必须为1～65535"},
        {"DB", 1, false, "DB块号必须为1～65535"},
        {"DB+1.DBW0", 1, false, "DB块号必须为1～65535"},
        {"DB1.W0", 1, false, "DB地址格式无效"},
        {"DB65535.DBW0", 2, true, "", 0x84, 65535, 0, -1, 2},
        {"DB1.DBW65534", 1, false, "", 0x84, 1, 65534, -1, 2},
        {"DB1.DBW65535", 1, false, kSpanMessage},
        {"MD65532", 5, true, "", 0x83, 0, 65532, -1, 4},
        {"MD65533", 5, false, kSpanMessage},
        {"MW10", 3, false, kWidthMessage},
        {"MD10", 1, false, kWidthMessage},
        {"MB0", 4, false, kWidthMessage},
        {"DB1.DBB0", 1, false, kWidthMessage},
        {"MW", 1, false, "地址偏移必须是十进制整数"},
        {"MW-1", 1, false, "地址偏移必须是十进制整数"},
        {"MW0x10", 1, false, "地址偏移必须是十进制整数"},
        {"IW0", 1, false, "", 0x81, 0, 0, -1, 2},
        {"IW0", 1, true, "输入I区域只读"},
        {"T5", 1, false, "S7支持DB、I、Q、M区域"},
        {"D100", 1, false, "S7支持DB、I、Q、M区域"},
        {"M", 1, false, "S7支持DB、I、Q、M区域"},
        {"", 1, false, "S7支持DB、I、Q、M区域"},
        {"MW0", 6, false, "S7绝对地址不支持符号/字符串，请使用DB1.DBW0、MD0、M0.0"},
    };
    for (const Case& c : cases) {
        const hmi::NativeAddress address = hmi::ParseS7Address(TagAt(c.address, c.type), c.for_write);
        EXPECT_EQ(address.error, c.error) << c.address;
        if (std::string(c.error).empty()) {
            EXPECT_EQ(address.area, c.area) << c.address;
            EXPECT_EQ(address.db, c.db) << c.address;
            EXPECT_EQ(address.offset, c.offset) << c.address;
            EXPECT_EQ(address.bit, c.bit) << c.address;
            EXPECT_EQ(address.size, c.size) << c.address;
            EXPECT_EQ(address.writable, c.area != 0x81) << c.address;
        } else {
            // A refused address leaves no normalized text that could be used by mistake.
            EXPECT_EQ(address.normalized, "") << c.address;
        }
    }
    EXPECT_EQ(hmi::ParseS7Address(TagAt("db1.dbx0.2", 0), false).normalized, "DB1.DBX0.2");
    // The symbolic flag alone is enough for a refusal; the same MW0 with this type is a valid
    // address.
    HmiTag symbolic = TagAt("MW0", 1);
    symbolic.symbolic = true;
    EXPECT_EQ(hmi::ParseS7Address(symbolic, false).error, "S7绝对地址不支持符号/字符串，请使用DB1.DBW0、MD0、M0.0");
}

TEST(NativeAddress, McAndFins) {
    struct Case {
        int transport;
        const char* address;
        int type;
        bool for_write;
        const char* error;
    };
    // Transport 4 is MC, 5 is FINS and 3 is S7. MC numbers X and W in hexadecimal but M and D in
    // decimal, so X1F passes and M1F does not. Its numbers end at 16777215 = 0xFFFFFF; a 32-bit
    // value takes two registers, so D16777214 is the last start for one. FINS has a limit for each
    // area, and D32766 is likewise the last start for a float. A string type is refused before the
    // protocol is looked at, as the last row shows against the same address with type 1.
    const std::vector<Case> cases = {
        {4, "d100", 1, true, ""},
        {4, "D100", 0, false, "MC位/字类型不符"},
        {4, "M100", 1, false, "MC位/字类型不符"},
        {4, "X1F", 0, false, ""},
        {4, "X1G", 0, false, "MC地址无效或跨越边界"},
        {4, "M1F", 0, false, "MC地址无效或跨越边界"},
        {4, "D16777215", 1, false, ""},
        {4, "D16777215", 3, false, "MC地址无效或跨越边界"},
        {4, "D16777214", 5, true, ""},
        {4, "WFFFFFF", 2, false, ""},
        {4, "W1000000", 2, false, "MC地址无效或跨越边界"},
        {4, "D0x10", 1, false, "MC地址无效或跨越边界"},
        {4, "D-1", 1, false, "MC地址无效或跨越边界"},
        {4, "X0", 0, false, ""},
        {4, "X0", 0, true, "MC输入X区域只读"},
        {4, "Y0", 0, true, ""},
        {4, "R0", 1, false, "MC本版支持D/W/M/X/Y/B/L区域"},
        {4, "D", 1, false, "MC地址为空"},
        {4, "D100", 6, false, "当前原生协议不支持符号/字符串"},
        {5, "D32767", 1, false, ""},
        {5, "D32767", 5, false, "FINS地址超出CS/CJ区域范围"},
        {5, "D32766", 5, true, ""},
        {5, "CIO6143", 1, false, ""},
        {5, "CIO6144", 1, false, "FINS地址超出CS/CJ区域范围"},
        {5, "cio0.15", 0, true, ""},
        {5, "D100.3", 0, false, ""},
        {5, "D100.16", 0, false, "FINS位号无效"},
        {5, "D100.", 0, false, "FINS位号无效"},
        {5, "D100", 0, false, "FINS位须带0～15位号，字不能带位号"},
        {5, "D100.3", 1, false, "FINS位须带0～15位号，字不能带位号"},
        {5, "DM100", 1, false, "FINS地址超出CS/CJ区域范围"},
        {5, "D.3", 0, false, "FINS地址超出CS/CJ区域范围"},
        {5, "W511", 1, false, ""},
        {5, "H512", 1, false, "FINS地址超出CS/CJ区域范围"},
        {5, "A959", 1, false, ""},
        {5, "A959", 1, true, "FINS辅助A区域只读保护"},
        {5, "E0", 1, false, "FINS支持D/CIO/W/H/A区域"},
        {5, "", 1, false, "FINS支持D/CIO/W/H/A区域"},
        {3, "IW0", 1, true, "输入I区域只读"},
        {3, "MW0", 1, true, ""},
        {0, "40001", 1, false, "未知原生协议"},
        {2, "ns=2;s=x", 1, false, "未知原生协议"},
        {0, "40001", 6, false, "当前原生协议不支持符号/字符串"},
    };
    for (const Case& c : cases) {
        // A new device with only its transport set shows that the verdict needs no host, port or
        // station.
        HmiDevice device;
        device.transport = c.transport;
        EXPECT_EQ(hmi::ValidateNativeAddress(device, TagAt(c.address, c.type), c.for_write), c.error)
            << c.transport << " " << c.address << " type " << c.type;
    }
    HmiDevice fins;
    fins.transport = 5;
    // D0 is a good FINS word address, so the refusal comes from the symbolic flag.
    HmiTag symbolic = TagAt("D0", 1);
    symbolic.symbolic = true;
    EXPECT_EQ(hmi::ValidateNativeAddress(fins, symbolic, false), "当前原生协议不支持符号/字符串");
}

}  // namespace
