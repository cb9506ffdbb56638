/*
 * Answers whether an address would be accepted by a Modbus device pack, without opening a
 * connection, and supplies the text filter for the catalogue search. The trial fills a temporary
 * device from the pack and passes it through address resolution and then the data type check. The
 * first refusal ends it and becomes the returned message.
 */
#include "checks/device_pack_trial.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "model/records/device_records.h"

namespace {

constexpr int kTransportModbusTcp = 0;
constexpr int kTransportModbusRtu = 1;
constexpr unsigned kHoldingRegisters = 3;

void Lower(std::string& text) {
    // std::tolower is undefined for negative values, which bytes of UTF-8 text can be where char
    // is signed, hence the cast.
    for (char& byte : text) byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
}

}  // namespace

namespace hmi {

// Takes both texts by value because it lowers them in place. An empty filter matches everything.
bool TextMatchesFilter(std::string text, std::string filter) {
    if (filter.empty()) return true;
    Lower(text);
    Lower(filter);
    return text.find(filter) != std::string::npos;
}

}  // namespace hmi

std::string OfflineAddressTrial(const hmi::DriverDescriptor& pack, const std::string& address, int value_type,
                                bool for_write) {
    HmiDevice device;
    device.driver_id = pack.key;
    // A pack that offers both transports is tried as RTU.
    const bool rtu =
        std::find(pack.transports.begin(), pack.transports.end(), kTransportModbusRtu) != pack.transports.end();
    device.transport = rtu ? kTransportModbusRtu : kTransportModbusTcp;
    const unsigned type = static_cast<unsigned>(std::clamp(value_type, 0, 6));
    // Types 3, 4 and 5 are the 32-bit ones and fill two 16-bit registers; the others are tried
    // with one.
    const unsigned registers = type == 3 || type == 4 || type == 5 ? 2 : 1;
    const hmi::ModbusAddress resolved =
        hmi::ResolveModbusAddress(device, address, kHoldingRegisters, for_write, registers);
    if (!resolved.ok) return "地址无效：" + resolved.error;
    const std::string refusal =
        hmi::ValidateTagDataType(device, address, type, kHoldingRegisters, for_write, registers);
    if (!refusal.empty()) return "地址有效，但数据类型/读写条件不允许：" + refusal;
    char offset[48];
    // An offset of 100 prints as "100 (0x0064)".
    std::snprintf(offset, sizeof offset, "%u (0x%04X)", static_cast<unsigned>(resolved.offset),
                  static_cast<unsigned>(resolved.offset));
    return "允许：功能码 FC" + std::to_string(resolved.function) + "，零基偏移 " + offset + "，" +
           (resolved.writable ? "允许写入" : "只读");
}
