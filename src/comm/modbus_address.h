#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct HmiDevice;

namespace hmi {

// Where a Modbus tag lives on the wire. On failure `ok` is false and `error` says why; callers
// look at nothing else then.
struct ModbusAddress {
    int function = 0;  // read function: 1 coils, 2 discrete inputs, 3 holding, 4 input registers
    uint16_t offset = 0;
    bool ok = false;
    std::string error;
    bool writable = true;
};

// What the tag property panel shows about the route of one address.
struct TagRoute {
    bool ok = false;
    std::string driver_key;
    std::string driver_name;
    std::string address;
    std::string area_name;
    std::string area_hint;
    int function = 0;
    uint16_t offset = 0;
    bool readable = false;
    bool writable = false;
    std::string read_route;
    std::string write_route;
    std::string summary;
    std::string error;
};

struct UnsignedTail {
    int value = 0;
    bool ok = false;
};

// The number that fills `text` from `start` to its end, read as strtoul does in radix 10 or 16.
UnsignedTail ParseUnsignedTail(std::string_view text, std::size_t start, int radix);

// The conversion every Modbus pack shares: standard references (4X100, 40101), raw offsets
// (0x1A, 20000) and PLC soft elements (D100, HD0, X3). `xinje_elements` selects the Xinje
// bases of HD, S, X and Y.
ModbusAddress ConvertModbusText(std::string_view text, int default_function, bool xinje_elements);

// The one entry point for every Modbus read and write: pack, function, sign, conversion,
// register count and write permission, in that order.
ModbusAddress ResolveModbusAddress(const HmiDevice& device, std::string_view text, unsigned function, bool for_write,
                                   unsigned register_count);

// Empty when a tag of `value_type` may live at the address; else the first broken rule.
std::string ValidateTagDataType(const HmiDevice& device, std::string_view text, unsigned value_type, unsigned function,
                                bool for_write, unsigned register_count);

TagRoute DescribeTagRoute(const HmiDevice& device, std::string_view text, int function, bool for_write,
                          unsigned register_count);

}  // namespace hmi
