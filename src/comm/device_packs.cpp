/*
 * Builds the catalogue of built-in device packs and answers look-ups in it. BuiltInDrivers creates
 * it on first use through BuildCatalogue, which fills one descriptor per pack and moves it into a
 * profile whose constructor completes the address areas. Modbus profiles convert address text,
 * while protocol profiles answer with an error, as their addresses have rules of their own. The
 * look-ups return null or a pointer that the catalogue owns; ResolveDeviceDriver chooses the
 * look-up that suits a device.
 */
#include "comm/device_packs.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "model/records/device_records.h"
#include "model/records/enumerations.h"

namespace hmi {
namespace {

constexpr const char* kProtocolAddressRefusal = "此设备包使用原生协议地址校验，不使用 Modbus 地址转换";

// These lists are built during static initialisation. A static initialiser in another source file
// must therefore not call BuiltInDrivers, since it could read them before they exist.
const std::vector<int> kBitTypes = {kHmiValueBool};
// Leaves out bool, because an area with this list is addressed by whole words.
const std::vector<int> kWordTypes = {kHmiValueInt16,  kHmiValueUInt16,  kHmiValueInt32,
                                     kHmiValueUInt32, kHmiValueFloat32, kHmiValueString};
// Includes bool for areas that can be addressed both by bit and by word, such as DB or CIO.
const std::vector<int> kNumericTypes = {kHmiValueBool,  kHmiValueInt16,  kHmiValueUInt16,
                                        kHmiValueInt32, kHmiValueUInt32, kHmiValueFloat32};
const std::vector<int> kNumericWordTypes = {kHmiValueInt16, kHmiValueUInt16, kHmiValueInt32, kHmiValueUInt32,
                                            kHmiValueFloat32};
const std::vector<int> kAllTypes = {kHmiValueBool,   kHmiValueInt16,   kHmiValueUInt16, kHmiValueInt32,
                                    kHmiValueUInt32, kHmiValueFloat32, kHmiValueString};

// The comparison is exact, so the names must be given in upper case as in the prefix lists.
bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

// Derives an area from its name alone. The result is a starting point that CompletionsFor can
// refine for a particular pack.
DriverAddressArea DefaultArea(const std::string& prefix) {
    DriverAddressArea area;
    area.name = prefix;
    // Node names have no numeric range, so max and writable keep the defaults of
    // DriverAddressArea.
    if (prefix == "NodeId" || prefix == "BrowseName") {
        area.hint = prefix + "（由OPC UA服务器定义）";
        area.value_types = kWordTypes;
        return area;
    }
    area.hint = prefix + "<零基编号>";
    // CompleteAreaTable does not replace this limit, so areas of the native protocols carry it
    // too.
    area.max = 65535;
    area.writable = !IsOneOf(prefix, {"1X", "3X", "I"});
    // A name that is not listed here becomes a word area, so a new bit area must be added to the
    // list or get its types from CompletionsFor.
    const bool bit = IsOneOf(prefix, {"0X", "1X", "M", "S",  "X",   "Y",  "B",  "L",  "I",  "Q",
                                      "SM", "T",  "C", "ET", "SEM", "HM", "HS", "HT", "HC", "HSC"});
    area.value_types = bit ? kBitTypes : kWordTypes;
    return area;
}

// Overrides for one area. The pointers refer to string literals and to the shared type lists,
// which outlive the table.
struct AreaCompletion {
    const char* name;
    const char* hint;
    bool writable;
    const std::vector<int>* value_types;
};

// Looks up the overrides by pack key. A key without an entry gets an empty list, and its areas
// keep what DefaultArea gave them.
std::vector<AreaCompletion> CompletionsFor(std::string_view key) {
    const AreaCompletion input_bits = {"X", "X<零基编号>（输入位）", false, &kBitTypes};
    if (key == "xinje.xd.modbus.legacy") {
        return {input_bits,
                {"ID", "ID<十进制编号>（输入/模块字）", false, &kWordTypes},
                {"TD", "TD<十进制编号>（定时器当前值）", false, &kWordTypes},
                {"CD", "CD<十进制编号>（计数器当前值）", false, &kWordTypes},
                {"ETD", "ETD<十进制编号>（精确定时当前值）", false, &kWordTypes},
                {"HSD", "HSD<十进制编号>（保持特殊寄存器）", false, &kWordTypes},
                {"HTD", "HTD<十进制编号>（保持定时器当前值）", false, &kWordTypes},
                {"HCD", "HCD<十进制编号>（保持计数器当前值）", false, &kWordTypes},
                {"HSCD", "HSCD<十进制编号>（高速计数器当前值）", false, &kWordTypes}};
    }
    if (key == "inovance.hu.modbus.legacy") return {input_bits};
    // DefaultArea would make I, Q and M pure bit areas; here they also take word and double-word
    // types.
    if (key == "siemens.s7.tcp") {
        return {{"DB", "DB<块>.DBX<字节>.<位> / DBW<字节> / DBD<字节>", true, &kNumericTypes},
                {"I", "I<字节>.<位> / IW<字节> / ID<字节>", false, &kNumericTypes},
                {"Q", "Q<字节>.<位> / QW<字节> / QD<字节>", true, &kNumericTypes},
                {"M", "M<字节>.<位> / MW<字节> / MD<字节>", true, &kNumericTypes}};
    }
    if (key == "mitsubishi.mc3e.tcp") {
        return {{"D", "D<十进制编号>", true, &kNumericWordTypes}, {"W", "W<十六进制编号>", true, &kNumericWordTypes},
                {"M", "M<十进制编号>", true, &kBitTypes},         {"X", "X<十六进制编号>（输入位）", false, &kBitTypes},
                {"Y", "Y<十六进制编号>", true, &kBitTypes},       {"B", "B<十六进制编号>", true, &kBitTypes},
                {"L", "L<十进制编号>", true, &kBitTypes}};
    }
    if (key == "omron.fins.tcp") {
        return {{"D", "D<字编号>[.<位0-15>]", true, &kNumericTypes},
                {"CIO", "CIO<字编号>[.<位0-15>]", true, &kNumericTypes},
                {"W", "W<字编号>[.<位0-15>]", true, &kNumericTypes},
                {"H", "H<字编号>[.<位0-15>]", true, &kNumericTypes},
                {"A", "A<字编号>[.<位0-15>]（辅助区）", false, &kNumericTypes}};
    }
    // Both names come out of DefaultArea without bool, which kAllTypes adds.
    if (key == "opcua.standard") {
        return {{"NodeId", "NodeId（由 OPC UA 服务器定义）", true, &kAllTypes},
                {"BrowseName", "BrowseName（用于浏览，不直接读写）", false, &kAllTypes}};
    }
    return {};
}

// Gives a descriptor its area table. One that already brings areas is left as it is, and the early
// return then skips the word order below as well.
void CompleteAreaTable(DriverDescriptor& descriptor) {
    if (!descriptor.areas.empty()) return;
    for (const std::string& prefix : descriptor.area_prefixes) descriptor.areas.push_back(DefaultArea(prefix));
    // Runs after the defaults because it only changes areas that exist: an override whose name is
    // not among the prefixes has no effect. For the legacy XD pack, "ID" starts as a writable word
    // area and ends read-only.
    for (const AreaCompletion& completion : CompletionsFor(descriptor.key)) {
        for (DriverAddressArea& area : descriptor.areas) {
            if (area.name != completion.name) continue;
            area.hint = completion.hint;
            area.writable = completion.writable;
            area.value_types = *completion.value_types;
        }
    }
    if (descriptor.key == "xinje.xd.modbus.legacy") descriptor.default_word_order = 1;
}

// A pack whose addresses can be turned into Modbus addresses.
class ModbusProfile final : public IDeviceDriver {
public:
    explicit ModbusProfile(DriverDescriptor&& descriptor) : descriptor_(std::move(descriptor)) {
        CompleteAreaTable(descriptor_);
        // Reads descriptor_, since the parameter has been moved from by now. The flag is worked
        // out once here and passed to each conversion.
        xinje_elements_ = descriptor_.key == "xinje.xd.modbus.legacy" || descriptor_.key == "xinje.xd5e.modbus";
    }
    const DriverDescriptor& Descriptor() const override { return descriptor_; }
    ModbusAddress ConvertAddress(std::string_view text, int default_function) const override {
        return ConvertModbusText(text, default_function, xinje_elements_);
    }

private:
    DriverDescriptor descriptor_;
    bool xinje_elements_ = false;
};

// A pack for a protocol with its own address format. It offers the same descriptor data as a
// Modbus pack but refuses the conversion.
class ProtocolProfile final : public IDeviceDriver {
public:
    explicit ProtocolProfile(DriverDescriptor&& descriptor) : descriptor_(std::move(descriptor)) {
        CompleteAreaTable(descriptor_);
    }
    const DriverDescriptor& Descriptor() const override { return descriptor_; }
    // Returns the refusal as a result instead of throwing, with the requested function filled in.
    ModbusAddress ConvertAddress(std::string_view, int default_function) const override {
        ModbusAddress result;
        result.function = default_function;
        result.error = kProtocolAddressRefusal;
        return result;
    }

private:
    DriverDescriptor descriptor_;
};

// Option values are text, so numeric defaults such as a rack number are given as "0".
DriverOptionSpec TextOption(const char* key, const char* label, const char* default_value, const char* hint) {
    DriverOptionSpec option;
    option.key = key;
    option.label = label;
    option.default_value = default_value;
    option.hint = hint;
    return option;
}

// Fills the fields that all packs need. The packs start as software verified, so
// CheckWriteLockWarning reports a written device that uses one until IsFieldWriteApproved holds
// for it.
DriverDescriptor Pack(int id, const char* key, const char* vendor, const char* name, const char* version,
                      std::vector<int> transports) {
    DriverDescriptor pack;
    pack.id = id;
    pack.key = key;
    pack.vendor = vendor;
    pack.name = name;
    pack.version = version;
    pack.verification = kDriverSoftwareVerified;
    pack.transports = std::move(transports);
    return pack;
}

// Names that begin alike, such as HS, HSC and HSCD, may stand in any order, because
// FindDriverAreaByPrefix takes the longest match.
const std::vector<std::string> kXinjePrefixes = {
    "D",  "HD", "M",  "X",  "Y",   "S",   "SM",  "T",   "C",    "ET", "SEM", "HM", "HS", "HT", "HC", "HSC", "ID",
    "QD", "SD", "TD", "CD", "ETD", "HSD", "HTD", "HCD", "HSCD", "FD", "SFD", "FS", "4X", "3X", "0X", "1X"};

// Order matters where packs share a transport, since FindDriverByTransport returns the first
// match. Each descriptor is moved into its profile and must not be used afterwards.
std::vector<std::shared_ptr<IDeviceDriver>> BuildCatalogue() {
    const std::vector<int> modbus = {kHmiTransportModbusTcp, kHmiTransportModbusRtu};
    std::vector<std::shared_ptr<IDeviceDriver>> packs;

    // Ids 0, 1 and 2 are the values that a device's profile field selects, so changing one would
    // give such devices another pack or none.
    DriverDescriptor standard = Pack(0, "modbus.standard", "通用", "标准 Modbus", "1.0", modbus);
    standard.verification_scope = "协议地址回归验证；按设备手册填写零基地址";
    standard.capabilities = {"TCP", "RTU", "读写线圈", "读写寄存器"};
    standard.area_prefixes = {"4X", "3X", "0X", "1X"};
    packs.push_back(MakeModbusProfile(std::move(standard)));

    DriverDescriptor xd = Pack(1, "xinje.xd.modbus.legacy", "信捷", "XD/XL/XG（兼容配置）", "1.2", modbus);
    xd.verification_scope =
        "依据信捷基本指令手册6-2-3地址表：已覆盖位区、保持区、特殊区、计时/计数区及Flash区；"
        "HD0=A080H(41088)，X0=5000H，S0=7000H。输入和状态当前值区域默认只读";
    xd.capabilities = {"TCP", "RTU", "软元件地址", "标准 Modbus 地址"};
    xd.options = {
        TextOption("series", "PLC系列", "XD", "按设备铭牌选择，例如 XD/XL/XG"),
        TextOption("address_base", "地址基准", "0", "软元件按信捷手册零基 Modbus 地址换算；HD0=A080H（41088）")};
    xd.area_prefixes = kXinjePrefixes;
    packs.push_back(MakeModbusProfile(std::move(xd)));

    // Id -1 marks a pack that cannot be found by id. A Modbus device reaches this one only by
    // naming its key in driver_id.
    DriverDescriptor xd5e = Pack(-1, "xinje.xd5e.modbus", "信捷", "XD5E（Modbus RTU/TCP）", "1.0", modbus);
    xd5e.verification_scope =
        "XD5E 使用 XD 系列 Modbus 软元件映射：HD0=A080H(41088)，X0=5000H，Y0=6000H，S0=7000H。"
        "该包已完成软件地址回归，现场仍须核对 CPU 型号、固件、站号、串口和字节序。";
    xd5e.capabilities = {"TCP", "RTU", "XD5E软元件地址", "标准 Modbus 地址"};
    xd5e.reference_models = {"XD5E-30T-E"};
    xd5e.options = {TextOption("series", "PLC系列", "XD5E", "固定为 XD5E；型号、固件与端口参数须在现场验收记录中核对"),
                    TextOption("address_base", "地址基准", "0", "按信捷手册零基 Modbus 地址换算；不填写 40001 偏移")};
    xd5e.area_prefixes = kXinjePrefixes;
    packs.push_back(MakeModbusProfile(std::move(xd5e)));

    DriverDescriptor hu = Pack(2, "inovance.hu.modbus.legacy", "汇川", "H3U/H5U（兼容配置）", "1.0", modbus);
    hu.verification_scope = "保留既有地址映射；不是全部型号通用驱动";
    hu.capabilities = {"TCP", "RTU", "软元件地址", "标准 Modbus 地址"};
    hu.options = {
        TextOption("series", "PLC系列", "H3U", "按设备铭牌选择，例如 H3U/H5U"),
        TextOption("address_base", "地址基准", "0", "厂家手册为1基地址时可记录为1；当前兼容映射仍以零基处理")};
    hu.area_prefixes = {"D", "M", "X", "Y", "S", "4X", "3X", "0X", "1X"};
    packs.push_back(MakeModbusProfile(std::move(hu)));

    // The only pack with its transport, so a device with an empty driver_id is matched to it by
    // transport alone. The same holds for the three packs below.
    DriverDescriptor s7 = Pack(-1, "siemens.s7.tcp", "西门子", "S7 TCP（Snap7）", "1.0", {kHmiTransportS7Tcp});
    s7.verification_scope = "本机 Snap7 回环读写与地址边界验证；未进行现场型号/固件认证";
    s7.capabilities = {"S7 TCP", "DB/I/Q/M绝对地址", "读写标量"};
    s7.options = {TextOption("rack", "机架 Rack", "0", "S7 机架号，范围0～7"),
                  TextOption("slot", "槽位 Slot", "1", "S7 槽位，范围0～31；S7-1200/1500常用1")};
    s7.area_prefixes = {"DB", "I", "Q", "M"};
    packs.push_back(MakeProtocolProfile(std::move(s7)));

    DriverDescriptor mc = Pack(-1, "mitsubishi.mc3e.tcp", "三菱", "MC 3E TCP（二进制）", "1.0", {kHmiTransportMc3eTcp});
    mc.verification_scope = "本机 MC 3E 回环读写、超时和报文校验验证；未进行现场型号/端口认证";
    mc.capabilities = {"MC 3E Binary", "D/W字", "M/X/Y/B/L位", "读写标量"};
    mc.options = {TextOption("network", "目标网络号", "0", "MC 网络号，范围0～255"),
                  TextOption("station", "目标站号", "0", "MC 站号，范围0～255")};
    mc.area_prefixes = {"D", "W", "M", "X", "Y", "B", "L"};
    packs.push_back(MakeProtocolProfile(std::move(mc)));

    DriverDescriptor fins = Pack(-1, "omron.fins.tcp", "欧姆龙", "FINS TCP（CS/CJ）", "1.0", {kHmiTransportFinsTcp});
    fins.verification_scope = "本机 FINS 回环读写、超时和报文校验验证；未进行现场型号/节点认证";
    fins.capabilities = {"FINS TCP", "D/CIO/W/H/A地址", "读写标量"};
    fins.options = {TextOption("network", "目标网络号", "0", "FINS 网络号，范围0～255"),
                    TextOption("node", "目标节点号", "0", "FINS TCP节点号，通常由握手协商")};
    fins.area_prefixes = {"D", "CIO", "W", "H", "A"};
    packs.push_back(MakeProtocolProfile(std::move(fins)));

    DriverDescriptor opc = Pack(-1, "opcua.standard", "OPC Foundation", "OPC UA（标准）", "1.0", {kHmiTransportOpcUa});
    opc.verification_scope = "本机匿名与 Basic256Sha256 加密回环、读写、浏览和信任拒绝验证；未进行第三方服务器现场认证";
    opc.capabilities = {"OPC UA", "NodeId/浏览", "标量/数组元素/字符串", "Basic256Sha256"};
    opc.options = {
        TextOption("security", "安全模式", "Basic256Sha256", "生产优先使用签名并加密；匿名明文仅允许隔离测试网")};
    opc.area_prefixes = {"NodeId", "BrowseName"};
    packs.push_back(MakeProtocolProfile(std::move(opc)));

    return packs;
}

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which a plain char can hold.
unsigned char Upper(char c) { return static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

// Takes over the descriptor's contents. The key must be set before the call, as the constructor
// derives the areas and the address conversion from it.
std::shared_ptr<IDeviceDriver> MakeModbusProfile(DriverDescriptor&& descriptor) {
    return std::make_shared<ModbusProfile>(std::move(descriptor));
}

std::shared_ptr<IDeviceDriver> MakeProtocolProfile(DriverDescriptor&& descriptor) {
    return std::make_shared<ProtocolProfile>(std::move(descriptor));
}

// The static is built once, even with several threads, and is not changed later, so pointers into
// it stay valid until the program shuts down.
const std::vector<std::shared_ptr<IDeviceDriver>>& BuiltInDrivers() {
    static const std::vector<std::shared_ptr<IDeviceDriver>> catalogue = BuildCatalogue();
    return catalogue;
}

// Negative ids are refused because several packs share -1; without the test, -1 would return the
// first of them.
const IDeviceDriver* FindDriverById(int id) {
    if (id < 0) return nullptr;
    for (const auto& pack : BuiltInDrivers()) {
        if (pack->Descriptor().id == id) return pack.get();
    }
    return nullptr;
}

// Keys are compared exactly, including case, and an unknown key gives null.
const IDeviceDriver* FindDriverByKey(std::string_view key) {
    for (const auto& pack : BuiltInDrivers()) {
        if (pack->Descriptor().key == key) return pack.get();
    }
    return nullptr;
}

// Returns the first pack in catalogue order, which for either Modbus transport is the standard
// one.
const IDeviceDriver* FindDriverByTransport(int transport) {
    for (const auto& pack : BuiltInDrivers()) {
        if (DriverSupportsTransport(*pack, transport)) return pack.get();
    }
    return nullptr;
}

// A driver_id that is set decides alone: if its key is unknown, the result is null and neither
// profile nor transport is tried.
const IDeviceDriver* ResolveDeviceDriver(const HmiDevice& device) {
    if (!device.driver_id.empty()) return FindDriverByKey(device.driver_id);
    // The cast turns a negative transport into a large number, so it goes to the transport
    // look-up, where no pack matches, instead of being taken for Modbus.
    if (static_cast<unsigned>(device.transport) <= kHmiTransportModbusRtu) return FindDriverById(device.profile);
    return FindDriverByTransport(device.transport);
}

bool DriverSupportsTransport(const IDeviceDriver& driver, int transport) {
    const std::vector<int>& transports = driver.Descriptor().transports;
    return std::find(transports.begin(), transports.end(), transport) != transports.end();
}

const char* DriverVerificationText(uint8_t verification) {
    switch (verification) {
    case kDriverDevelopmentOnly: return "开发中：不可作为现场已认证驱动";
    case kDriverSoftwareVerified: return "软件/回环验证：首次现场仅限只读核对";
    case kDriverFieldVerified: return "已记录现场验证：仍须核对型号、固件和地址";
    default: return "验证状态未知";
    }
}

// Needs the exact name in the same case; use FindDriverAreaByPrefix for a full address.
const DriverAddressArea* FindDriverAreaByName(const IDeviceDriver& driver, std::string_view name) {
    for (const DriverAddressArea& area : driver.Descriptor().areas) {
        if (area.name == name) return &area;
    }
    return nullptr;
}

// Finds the area that an address text starts with, ignoring case. For "hscd5" the names HS, HSC
// and HSCD all match, and HSCD wins with four characters. Without the length rule the result would
// depend on the order of the areas.
const DriverAddressArea* FindDriverAreaByPrefix(const IDeviceDriver& driver, std::string_view text) {
    const DriverAddressArea* best = nullptr;
    for (const DriverAddressArea& area : driver.Descriptor().areas) {
        // Must come before std::equal, which reads as many characters from text as the name has.
        if (area.name.size() > text.size()) continue;
        // Only a longer name can replace the best match, so of two equally long ones the first
        // stays.
        if (best != nullptr && area.name.size() <= best->name.size()) continue;
        const bool matches = std::equal(area.name.begin(), area.name.end(), text.begin(),
                                        [](char a, char b) { return Upper(a) == Upper(b); });
        if (matches) best = &area;
    }
    return best;
}

// Names the key only if the device has one, since a failed look-up by profile or transport has no
// key to show.
std::string MissingDriverText(const HmiDevice& device) {
    if (!device.driver_id.empty()) return "设备包不存在：" + device.driver_id;
    return "设备驱动不存在";
}

}  // namespace hmi
