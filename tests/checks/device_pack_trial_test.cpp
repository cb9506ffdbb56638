/*
 * Tests the text filter of the device pack catalogue and the trial of an address against a pack's
 * description, which needs no device. The trial answers with a sentence whose beginning tells the
 * outcome: allowed, address invalid, or address valid but unsuited to the data type or access. The
 * packs are looked up by key, so these tests depend on those keys being registered.
 */
#include <gtest/gtest.h>

#include <string>

#include "checks/device_pack_trial.h"

namespace {

const hmi::DriverDescriptor& Pack(const char* key) { return hmi::FindDriverByKey(key)->Descriptor(); }

}  // namespace

TEST(DevicePackCatalog, FilterFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(hmi::TextMatchesFilter("信捷 XD5E xinje.xd5e.modbus", ""));
    EXPECT_TRUE(hmi::TextMatchesFilter("信捷 XD5E xinje.xd5e.modbus", "XINJE"));
    EXPECT_TRUE(hmi::TextMatchesFilter("Siemens S7", "s7"));
    EXPECT_TRUE(hmi::TextMatchesFilter("信捷 XD5E", "信捷"));
    EXPECT_FALSE(hmi::TextMatchesFilter("信捷 XD5E", "汇川"));
    EXPECT_FALSE(hmi::TextMatchesFilter("XD5E", "XD5E-"));
}

TEST(DevicePackCatalog, OfflineTrialResolvesChecksTheTypeAndRefusesWrites) {
    const hmi::DriverDescriptor& xinje = Pack("xinje.xd.modbus.legacy");
    // The offset appears in decimal and hexadecimal: 0xA080 is 40960 + 128 = 41088.
    EXPECT_EQ(OfflineAddressTrial(xinje, "HD0", 2, true), "允许：功能码 FC3，零基偏移 41088 (0xA080)，允许写入");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with this text".
    EXPECT_EQ(OfflineAddressTrial(xinje, "HD0", 3, false).rfind("允许：功能码 FC3", 0), 0u)
        << "Int32 reads two registers";
    EXPECT_EQ(OfflineAddressTrial(xinje, "Q!", 2, false).rfind("地址无效：", 0), 0u);

    const hmi::DriverDescriptor& standard = Pack("modbus.standard");
    EXPECT_EQ(OfflineAddressTrial(standard, "3X5", 2, false).rfind("允许：功能码 FC4，零基偏移 ", 0), 0u)
        << OfflineAddressTrial(standard, "3X5", 2, false);
    EXPECT_EQ(OfflineAddressTrial(standard, "3X5", 2, true).rfind("地址无效：", 0), 0u)
        << "input registers cannot be written";
    EXPECT_EQ(OfflineAddressTrial(standard, "4X10", 0, false).rfind("地址有效，但数据类型/读写条件不允许：", 0), 0u)
        << OfflineAddressTrial(standard, "4X10", 0, false);
}
