/*
 * Checks the catalogue of built-in device packs and the lookups over it. A device record is
 * resolved to a pack by key, profile or transport, and the pack's descriptor then yields address
 * areas, options and verification state. The tables compare whole texts and type lists, so a
 * change to a pack's hint, access or default value shows up here. Most lookups start from a pack
 * key, so a renamed key breaks several tests at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/device_packs.h"
#include "model/records/device_records.h"
#include "support/allocation_counter.h"

namespace {

// Sets only the three fields that the resolving tests vary; the rest keep the record's defaults.
HmiDevice DeviceOf(int transport, int profile, std::string driver_id) {
    HmiDevice device;
    device.transport = transport;
    device.profile = profile;
    device.driver_id = std::move(driver_id);
    return device;
}

std::string KeyOf(const hmi::IDeviceDriver* pack) { return pack == nullptr ? "<none>" : pack->Descriptor().key; }

TEST(DevicePacks, CatalogueHoldsTheEightPacksInOrder) {
    // The order counts as well as the content, because the packs are compared by index.
    const std::vector<std::string> keys = {
        "modbus.standard", "xinje.xd.modbus.legacy", "xinje.xd5e.modbus", "inovance.hu.modbus.legacy",
        "siemens.s7.tcp",  "mitsubishi.mc3e.tcp",    "omron.fins.tcp",    "opcua.standard"};
    const auto& packs = hmi::BuiltInDrivers();
    // Must stop the test on a mismatch, since the loop indexes the packs by the length of the key
    // list.
    ASSERT_EQ(packs.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const hmi::DriverDescriptor& pack = packs[i]->Descriptor();
        EXPECT_EQ(pack.key, keys[i]);
        EXPECT_EQ(pack.verification, hmi::kDriverSoftwareVerified) << pack.key;
        // Areas and prefixes are separate lists that must stay equally long.
        EXPECT_EQ(pack.areas.size(), pack.area_prefixes.size()) << pack.key;
        EXPECT_EQ(pack.default_word_order, pack.key == "xinje.xd.modbus.legacy" ? 1 : 0) << pack.key;
    }
    // A second call must hand back the same list object, not a rebuilt one.
    EXPECT_EQ(&hmi::BuiltInDrivers(), &packs);
}

TEST(DevicePacks, DeviceResolvesToItsPack) {
    struct Case {
        const char* what;
        HmiDevice device;
        const char* key;
    };
    // A key outranks profile and transport: profile 2 alone gives the Inovance pack, but with the
    // XD5E key it gives XD5E. An unknown key, or one in different case, yields no pack rather than
    // falling back. Without a key, transports 0 and 1 go by profile, while 2, 4 and 5 go by
    // transport alone, so the 7 in the FINS row changes nothing.
    const std::vector<Case> cases = {
        {"new device", HmiDevice{}, "modbus.standard"},
        {"RTU profile 1", DeviceOf(1, 1, ""), "xinje.xd.modbus.legacy"},
        {"profile 2", DeviceOf(0, 2, ""), "inovance.hu.modbus.legacy"},
        {"profile 3", DeviceOf(0, 3, ""), "<none>"},
        {"profile -1", DeviceOf(0, -1, ""), "<none>"},
        {"XD5E by key", DeviceOf(0, 2, "xinje.xd5e.modbus"), "xinje.xd5e.modbus"},
        {"OPC UA ignores profile", DeviceOf(2, 1, ""), "opcua.standard"},
        {"S7 key on Modbus TCP", DeviceOf(0, 0, "siemens.s7.tcp"), "siemens.s7.tcp"},
        {"key case differs", DeviceOf(0, 0, "Modbus.Standard"), "<none>"},
        {"unknown key, no fallback", DeviceOf(0, 0, "nope"), "<none>"},
        {"MC by transport", DeviceOf(4, 0, ""), "mitsubishi.mc3e.tcp"},
        {"FINS by transport", DeviceOf(5, 7, ""), "omron.fins.tcp"},
        {"negative transport", DeviceOf(-1, 0, ""), "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyOf(hmi::ResolveDeviceDriver(c.device)), c.key) << c.what;

    const hmi::IDeviceDriver* s7 = hmi::FindDriverByKey("siemens.s7.tcp");
    ASSERT_NE(s7, nullptr);
    // Resolving by key accepts the S7 pack on transport 0, as the table shows; whether the pack
    // can really use that transport is a separate question, answered here.
    EXPECT_FALSE(hmi::DriverSupportsTransport(*s7, 0));
    EXPECT_TRUE(hmi::DriverSupportsTransport(*s7, 3));
    EXPECT_EQ(hmi::FindDriverById(-1), nullptr);
    // Transport alone leads to the standard pack; the legacy Xinje pack on the same transport
    // needs profile 1.
    EXPECT_EQ(KeyOf(hmi::FindDriverByTransport(1)), "modbus.standard");
    EXPECT_EQ(KeyOf(hmi::FindDriverByTransport(3)), "siemens.s7.tcp");
    EXPECT_EQ(hmi::FindDriverByTransport(6), nullptr);
    // The text names the key when the device has one, and is generic when only the profile failed.
    EXPECT_EQ(hmi::MissingDriverText(DeviceOf(0, 0, "x.y")), "设备包不存在：x.y");
    EXPECT_EQ(hmi::MissingDriverText(DeviceOf(0, 9, "")), "设备驱动不存在");
}

TEST(DevicePacks, AreaOfAnAddressIsTheLongestPrefix) {
    const hmi::IDeviceDriver& xinje = *hmi::FindDriverByKey("xinje.xd.modbus.legacy");
    const hmi::IDeviceDriver& standard = *hmi::FindDriverByKey("modbus.standard");
    struct Case {
        const hmi::IDeviceDriver& pack;
        const char* text;
        const char* area;
    };
    // "hscd12" fits both HSC and HSCD, and the longer one must win whatever order the areas are
    // stored in. Case is ignored here. Only the prefix is judged: "0x1F" belongs to 0X whatever
    // follows it, while "40001" has no X after the 4 and so matches no area.
    const std::vector<Case> cases = {
        {xinje, "hscd12", "HSCD"}, {xinje, "HSC3", "HSC"},  {xinje, "SD5", "SD"},     {xinje, "S5", "S"},
        {xinje, "4x100", "4X"},    {standard, "40001", ""}, {standard, "0x1F", "0X"}, {standard, "", ""},
    };
    for (const Case& c : cases) {
        const hmi::DriverAddressArea* area = hmi::FindDriverAreaByPrefix(c.pack, c.text);
        EXPECT_EQ(area == nullptr ? "" : area->name, c.area) << c.text;
    }
    // Unlike the prefix lookup, the lookup by name is case-sensitive.
    EXPECT_EQ(hmi::FindDriverAreaByName(xinje, "d"), nullptr);
    ASSERT_NE(hmi::FindDriverAreaByName(xinje, "D"), nullptr);
}

TEST(DevicePacks, AreaTablesAreCompletedPerPack) {
    struct Case {
        const char* key;
        const char* area;
        const char* hint;
        bool writable;
        std::vector<int> types;
    };
    const std::vector<int> words = {1, 2, 3, 4, 5, 6};
    // The same area name can differ between packs: X and TD are read-only in the legacy Xinje pack
    // but writable in XD5E, and their hints differ too. The type lists are compared in order, so
    // {0, 1} and {1, 0} would not be equal.
    const std::vector<Case> cases = {
        {"modbus.standard", "4X", "4X<零基编号>", true, words},
        {"modbus.standard", "1X", "1X<零基编号>", false, {0}},
        {"xinje.xd.modbus.legacy", "X", "X<零基编号>（输入位）", false, {0}},
        {"xinje.xd.modbus.legacy", "TD", "TD<十进制编号>（定时器当前值）", false, words},
        {"xinje.xd.modbus.legacy", "HSC", "HSC<零基编号>", true, {0}},
        {"xinje.xd5e.modbus", "X", "X<零基编号>", true, {0}},
        {"xinje.xd5e.modbus", "TD", "TD<零基编号>", true, words},
        {"inovance.hu.modbus.legacy", "X", "X<零基编号>（输入位）", false, {0}},
        {"siemens.s7.tcp", "I", "I<字节>.<位> / IW<字节> / ID<字节>", false, {0, 1, 2, 3, 4, 5}},
        {"mitsubishi.mc3e.tcp", "W", "W<十六进制编号>", true, {1, 2, 3, 4, 5}},
        {"mitsubishi.mc3e.tcp", "X", "X<十六进制编号>（输入位）", false, {0}},
        {"omron.fins.tcp", "A", "A<字编号>[.<位0-15>]（辅助区）", false, {0, 1, 2, 3, 4, 5}},
        {"opcua.standard", "BrowseName", "BrowseName（用于浏览，不直接读写）", false, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        const hmi::DriverAddressArea* area = hmi::FindDriverAreaByName(*hmi::FindDriverByKey(c.key), c.area);
        // Ends the test at the first missing area, because the checks below read through the
        // pointer.
        ASSERT_NE(area, nullptr) << c.key << " " << c.area;
        EXPECT_EQ(area->hint, c.hint) << c.key << " " << c.area;
        EXPECT_EQ(area->writable, c.writable) << c.key << " " << c.area;
        EXPECT_EQ(area->value_types, c.types) << c.key << " " << c.area;
        EXPECT_TRUE(area->readable);
    }
    const hmi::DriverAddressArea* node = hmi::FindDriverAreaByName(*hmi::FindDriverByKey("opcua.standard"), "NodeId");
    EXPECT_EQ(node->max, 0);
    EXPECT_EQ(hmi::FindDriverAreaByName(*hmi::FindDriverByKey("siemens.s7.tcp"), "DB")->max, 65535);
}

TEST(DevicePacks, LookupsAllocateNothing) {
    const HmiDevice xinje = DeviceOf(1, 1, "");
    const HmiDevice by_key = DeviceOf(0, 0, "omron.fins.tcp");
    // Called before the count is taken, so that anything set up by a first call is not charged to
    // the lookups. The two devices are built earlier for the same reason, as their strings may
    // allocate.
    hmi::BuiltInDrivers();
    const long before = allocations;
    // The resolved pack feeds the two area lookups below, so they search a real area table.
    const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(xinje);
    hmi::ResolveDeviceDriver(by_key);
    hmi::FindDriverByTransport(5);
    hmi::FindDriverById(2);
    hmi::FindDriverAreaByPrefix(*pack, "HSCD12");
    hmi::FindDriverAreaByName(*pack, "HD");
    EXPECT_EQ(allocations, before);
}

TEST(DevicePacks, VerificationTexts) {
    EXPECT_STREQ(hmi::DriverVerificationText(0), "开发中：不可作为现场已认证驱动");
    EXPECT_STREQ(hmi::DriverVerificationText(1), "软件/回环验证：首次现场仅限只读核对");
    EXPECT_STREQ(hmi::DriverVerificationText(2), "已记录现场验证：仍须核对型号、固件和地址");
    // A state outside the known ones still gets a text of its own.
    EXPECT_STREQ(hmi::DriverVerificationText(7), "验证状态未知");
}

TEST(DevicePacks, OptionsCarryTheirDefaults) {
    const hmi::DriverDescriptor& xd5e = hmi::FindDriverByKey("xinje.xd5e.modbus")->Descriptor();
    // Guards the indexing of the options below.
    ASSERT_EQ(xd5e.options.size(), 2u);
    EXPECT_EQ(xd5e.options[0].key, "series");
    EXPECT_EQ(xd5e.options[0].default_value, "XD5E");
    EXPECT_EQ(xd5e.reference_models, std::vector<std::string>{"XD5E-30T-E"});
    EXPECT_TRUE(hmi::FindDriverByKey("modbus.standard")->Descriptor().options.empty());
    const hmi::DriverDescriptor& opc = hmi::FindDriverByKey("opcua.standard")->Descriptor();
    ASSERT_EQ(opc.options.size(), 1u);
    EXPECT_EQ(opc.options[0].default_value, "Basic256Sha256");
    EXPECT_EQ(opc.options[0].type, hmi::kDriverOptionText);
}

}  // namespace
