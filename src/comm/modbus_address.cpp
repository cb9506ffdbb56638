/*
 * Translates address texts into a Modbus function code and a 16-bit offset, and decides which
 * accesses and data types an address allows. ConvertModbusText is the text parser.
 * ResolveModbusAddress instead asks the device's driver to convert, and puts checks on transport,
 * function, sign, range and write access around that. ValidateTagDataType and DescribeTagRoute
 * both build on ResolveModbusAddress, so they agree with it on what is valid. Refusals travel as
 * text in the results, and nothing is remembered between calls.
 */
#include "comm/modbus_address.h"

#include <array>
#include <cctype>
#include <cstdint>

#include "comm/device_packs.h"
#include "model/records/device_records.h"
#include "model/records/enumerations.h"

namespace hmi {
namespace {

// One named device area. The number in the address is added to one of the two bases: HD5 becomes
// 0xA080 + 5 = 0xA085 with the Xinje base and 5 with the other.
struct SoftElement {
    std::string_view name;
    // Function code used for reading: 1 for coils, 3 for holding registers.
    int function;
    uint32_t xinje_base;
    uint32_t other_base;
    bool writable;
};

// X reads as coils on the Xinje packs and as discrete inputs elsewhere; ConvertModbusText
// applies that difference.
constexpr std::array<SoftElement, 29> kSoftElements = {{
    {"D", 3, 0, 0, true},
    {"HD", 3, 0xA080, 0, true},
    {"M", 1, 0, 0, true},
    {"SM", 1, 0x9000, 0x9000, true},
    {"T", 1, 0xA000, 0xA000, true},
    {"C", 1, 0xB000, 0xB000, true},
    {"ET", 1, 0xC000, 0xC000, true},
    {"SEM", 1, 0xC080, 0xC080, true},
    {"HM", 1, 0xC100, 0xC100, true},
    {"HS", 1, 0xD900, 0xD900, true},
    {"HT", 1, 0xE100, 0xE100, true},
    {"HC", 1, 0xE500, 0xE500, true},
    {"HSC", 1, 0xE900, 0xE900, true},
    {"S", 1, 0x7000, 0xE000, true},
    {"X", 1, 0x5000, 0xF800, false},
    {"Y", 1, 0x6000, 0xFC00, true},
    {"ID", 3, 0x5000, 0x5000, false},
    {"QD", 3, 0x6000, 0x6000, true},
    {"SD", 3, 0x7000, 0x7000, true},
    {"TD", 3, 0x8000, 0x8000, false},
    {"CD", 3, 0x9000, 0x9000, false},
    {"ETD", 3, 0xA000, 0xA000, false},
    {"HSD", 3, 0xB880, 0xB880, false},
    {"HTD", 3, 0xBC80, 0xBC80, false},
    {"HCD", 3, 0xC080, 0xC080, false},
    {"HSCD", 3, 0xC480, 0xC480, false},
    {"FD", 3, 0xC4C0, 0xC4C0, true},
    {"SFD", 3, 0xE4C0, 0xE4C0, true},
    {"FS", 3, 0xF4C0, 0xF4C0, true},
}};

// Keeps the function code next to the error, because DescribeTagRoute copies it into the route
// even when the address is refused.
ModbusAddress Refused(int function, const char* message) {
    ModbusAddress result;
    result.function = function;
    result.error = message;
    return result;
}

// The cast keeps only 16 bits, so callers must have checked that the offset is at most 65535.
ModbusAddress Converted(int function, uint32_t offset, bool writable) {
    ModbusAddress result;
    result.function = function;
    result.offset = static_cast<uint16_t>(offset);
    result.ok = true;
    result.writable = writable;
    return result;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Above any radix used here, so one comparison with the radix rejects every other character.
    return 99;
}

// The parser stores a 32-bit number in an int, so large ones look negative: 4294967295 arrives as
// -1. Comparing as unsigned still refuses them.
bool FitsOffset(const UnsignedTail& number) { return number.ok && static_cast<uint32_t>(number.value) <= 65535u; }

}  // namespace

// Reads the text from start to its end as one number and fails on anything left over. Leading
// blanks, a sign and, for radix 16, a 0x prefix are accepted.
UnsignedTail ParseUnsignedTail(std::string_view text, std::size_t start, int radix) {
    // substr throws for a start beyond the end. A start equal to the size is fine and fails later
    // for want of digits.
    if (start > text.size()) return {};
    std::string_view rest = text.substr(start);
    std::size_t at = 0;
    while (at < rest.size() && std::isspace(static_cast<unsigned char>(rest[at]))) ++at;
    bool negative = false;
    if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) {
        negative = rest[at] == '-';
        ++at;
    }
    // The prefix is skipped only when a hex digit follows it. A bare 0x is read as the digit 0,
    // stops at the x and is refused.
    if (radix == 16 && at + 2 < rest.size() && rest[at] == '0' && (rest[at + 1] == 'x' || rest[at + 1] == 'X') &&
        HexDigitValue(rest[at + 2]) < 16) {
        at += 2;
    }
    uint64_t magnitude = 0;
    std::size_t digits = 0;
    for (; at < rest.size(); ++at, ++digits) {
        const int digit = HexDigitValue(rest[at]);
        if (digit >= radix) break;
        magnitude = magnitude * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
        // Checked after every digit, so the 64-bit product cannot overflow however long the text
        // is.
        if (magnitude > UINT32_MAX) return {};
    }
    // A negative number never names a location; only "-0" survives as zero.
    if (digits == 0 || at != rest.size() || (negative && magnitude != 0)) return {};
    return {static_cast<int>(static_cast<uint32_t>(magnitude)), true};
}

// Tries the notations in a fixed order: area prefix, hexadecimal, plain number, then named
// element. Some texts fit more than one, so changing the order changes what existing addresses
// mean.
ModbusAddress ConvertModbusText(std::string_view text, int default_function, bool xinje_elements) {
    std::string address;
    for (char c : text) {
        // Blanks are dropped everywhere and letters raised, so "d 1 00" is the same address as
        // D100.
        if (!std::isspace(static_cast<unsigned char>(c))) {
            address.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    if (address.empty()) return Refused(default_function, "地址为空");

    if (address.size() > 2) {
        static constexpr std::array<std::pair<std::string_view, int>, 4> kStandard = {
            {{"4X", 3}, {"3X", 4}, {"1X", 2}, {"0X", 1}}};
        // The digits after a prefix are a zero-based decimal offset: 4X10 is function 3, offset
        // 10. A tail that is not decimal or is too large falls through to the next notations.
        for (const auto& [prefix, function] : kStandard) {
            if (!address.starts_with(prefix)) continue;
            const UnsignedTail number = ParseUnsignedTail(address, 2, 10);
            if (FitsOffset(number)) return Converted(function, static_cast<uint32_t>(number.value), true);
        }
    }
    // Reached only when the decimal reading of 0X failed. So 0X10 is coil 10, while 0X1F is offset
    // 31 with the default function.
    if (address.size() > 1 && address.starts_with("0X")) {
        const UnsignedTail number = ParseUnsignedTail(address, 2, 16);
        if (FitsOffset(number)) return Converted(default_function, static_cast<uint32_t>(number.value), true);
    }
    if (std::isdigit(static_cast<unsigned char>(address.front()))) {
        const UnsignedTail number = ParseUnsignedTail(address, 0, 10);
        if (!number.ok) return Refused(default_function, "地址格式错误");
        const uint32_t v = static_cast<uint32_t>(number.value);
        // Five-digit numbers in these ranges count from one within their area: 40010 gives
        // function 3, offset 9.
        if (v >= 40001 && v <= 49999) return Converted(3, v - 40001, true);
        if (v >= 30001 && v <= 39999) return Converted(4, v - 30001, true);
        if (v >= 10001 && v <= 19999) return Converted(2, v - 10001, true);
        if (v >= 1 && v <= 9999) return Converted(1, v - 1, true);
        // Numbers outside the ranges above, such as 0, 20000 or 50000, are raw offsets for the
        // default function. Anything above 65535 goes on and is refused by the element check
        // below.
        if (v <= 65535) return Converted(default_function, v, true);
    }

    std::size_t name_length = 0;
    // Takes the whole run of letters, so HSC10 is looked up as HSC and not as HS or H.
    while (name_length < address.size() && std::isalpha(static_cast<unsigned char>(address[name_length]))) {
        ++name_length;
    }
    const UnsignedTail number = ParseUnsignedTail(address, name_length, 10);
    if (!FitsOffset(number)) return Refused(default_function, "软元件地址格式错误");
    // A view into the local string, valid only inside this function.
    const std::string_view name = std::string_view(address).substr(0, name_length);
    for (const SoftElement& element : kSoftElements) {
        if (element.name != name) continue;
        const int function = element.name == "X" && !xinje_elements ? 2 : element.function;
        const uint32_t offset =
            (xinje_elements ? element.xinje_base : element.other_base) + static_cast<uint32_t>(number.value);
        // The number alone may fit while the sum does not: FS starts at 0xF4C0 = 62656, so FS2879
        // is the last valid one. Both parts are at most 65535, so the sum cannot wrap.
        if (offset > 65535) return Refused(function, "地址超出Modbus范围");
        return Converted(function, offset, element.writable);
    }
    return Refused(default_function, "当前系列暂不支持该软元件；可使用标准Modbus原始地址");
}

// Checks the driver and the request first, then converts, then checks the result. register_count
// is the number of consecutive locations the value takes, starting at the offset.
ModbusAddress ResolveModbusAddress(const HmiDevice& device, std::string_view text, unsigned function, bool for_write,
                                   unsigned register_count) {
    const int requested = static_cast<int>(function);
    const IDeviceDriver* pack = ResolveDeviceDriver(device);
    if (pack == nullptr) {
        ModbusAddress result = Refused(requested, "");
        // Set separately because Refused takes a plain character pointer.
        result.error = MissingDriverText(device);
        return result;
    }
    if (!DriverSupportsTransport(*pack, device.transport)) return Refused(requested, kDriverTransportMismatchText);
    if (function < 1 || function > 4) return Refused(requested, "读取功能码必须为1/2/3/4");
    // ParseUnsignedTail accepts a sign, so without this test D+5 could pass as D5.
    if (text.find_first_of("-+") != std::string_view::npos) return Refused(requested, "地址编号不能带正负号");
    ModbusAddress converted = pack->ConvertAddress(text, requested);
    if (!converted.ok) return converted;
    // The last location must be at most 65535: offset 65535 with one register passes, with two it
    // is refused. The sum is 64 bits wide, so a huge count cannot wrap, and a count of zero is
    // refused.
    if (register_count == 0 || converted.offset + static_cast<uint64_t>(register_count) > 65536) {
        return Refused(converted.function, "多字数据超出地址边界");
    }
    // The function is tested as well as the flag, because ConvertModbusText marks 1X and 3X
    // addresses writable although Modbus has no write for discrete inputs or input registers.
    if (for_write && (!converted.writable || converted.function == 2 || converted.function == 4)) {
        return Refused(converted.function, "输入寄存器/离散输入为只读，禁止写入");
    }
    return converted;
}

// An empty result means that the type fits. The address has to resolve first, so its error takes
// precedence over a type mismatch.
std::string ValidateTagDataType(const HmiDevice& device, std::string_view text, unsigned value_type, unsigned function,
                                bool for_write, unsigned register_count) {
    if (value_type > kHmiValueString) return "变量数据类型无效";
    const IDeviceDriver* pack = ResolveDeviceDriver(device);
    if (pack == nullptr) return MissingDriverText(device);
    const ModbusAddress resolved = ResolveModbusAddress(device, text, function, for_write, register_count);
    if (!resolved.ok) return resolved.error;
    const int type = static_cast<int>(value_type);
    // When the driver declares an area for this prefix, its list of types alone decides and the
    // general bit and word rule below is not applied.
    if (const DriverAddressArea* area = FindDriverAreaByPrefix(*pack, text)) {
        for (int allowed : area->value_types) {
            if (allowed == type) return {};
        }
        return "数据类型不适用于地址区域 " + area->name;
    }
    // Functions 1 and 2 address single bits, which go only with BOOL; the register functions take
    // every type but BOOL.
    const bool bit_location = resolved.function == 1 || resolved.function == 2;
    if (bit_location && type != kHmiValueBool) return "位地址只能使用 BOOL 数据类型";
    if (!bit_location && type == kHmiValueBool) return "字寄存器不能直接使用 BOOL；请使用位地址";
    return {};
}

// Describes for display how a tag would be reached. With for_write set, a read-only address comes
// back as an error instead of a read-only route.
TagRoute DescribeTagRoute(const HmiDevice& device, std::string_view text, int function, bool for_write,
                          unsigned register_count) {
    TagRoute route;
    route.address = std::string(text);
    const IDeviceDriver* pack = ResolveDeviceDriver(device);
    if (pack == nullptr) {
        route.error = MissingDriverText(device);
        route.summary = route.error;
        return route;
    }
    route.driver_key = pack->Descriptor().key;
    route.driver_name = pack->Descriptor().name;
    if (const DriverAddressArea* area = FindDriverAreaByPrefix(*pack, text)) {
        route.area_name = area->name;
        route.area_hint = area->hint;
        // These flags come from the declared area alone. They remain as they are if the address
        // fails to resolve; otherwise writable is replaced below.
        route.readable = area->readable;
        route.writable = area->writable;
    } else {
        route.readable = true;
    }
    const ModbusAddress resolved =
        ResolveModbusAddress(device, text, static_cast<unsigned>(function), for_write, register_count);
    route.ok = resolved.ok;
    route.function = resolved.function;
    route.offset = resolved.offset;
    if (!resolved.ok) {
        route.error = resolved.error;
        route.summary = resolved.error;
        return route;
    }
    // Only coils and holding registers can be written in Modbus, whatever the converter's flag
    // says.
    route.writable = resolved.writable && (resolved.function == 1 || resolved.function == 3);
    route.read_route = "FC" + std::to_string(resolved.function);
    // The single and the multiple write code for that kind of location.
    if (route.writable) route.write_route = resolved.function == 1 ? "FC5 / FC15" : "FC6 / FC16";
    // Function 3 at offset 9, writable, gives "FC3 · 偏移 9 · 可读写", and the write codes are appended
    // after it.
    route.summary =
        route.read_route + " · 偏移 " + std::to_string(resolved.offset) + " · " + (route.writable ? "可读写" : "只读");
    if (!route.write_route.empty()) route.summary += " · 写入 " + route.write_route;
    return route;
}

}  // namespace hmi
