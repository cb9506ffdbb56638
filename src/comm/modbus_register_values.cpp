/*
 * Converts between raw tag values and the one or two 16-bit registers that carry them, and turns a
 * library status into operator text. Reading goes through Assemble and writing through Split; both
 * index the same position table, so a value written with one word order reads back unchanged with
 * that order. Writing checks the range before it rounds or casts. The status text pairs a meaning,
 * chosen from the exception number or the library's wording, with the raw detail.
 */
#include "comm/modbus_register_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "modbus/modbus_status.h"

namespace hmi {
namespace {

constexpr int kBool = 0;
constexpr int kInt16 = 1;
constexpr int kUInt16 = 2;
constexpr int kInt32 = 3;
constexpr int kUInt32 = 4;
constexpr int kFloat32 = 5;
// The largest finite float, held as a double; converting a larger double to float would be
// undefined.
constexpr double kLargestSingle = 3.4028234663852886e38;

// Which value byte (0 = most significant) sits at each wire position A, B, C, D; every row is
// its own inverse.
constexpr int kBytePositions[4][4] = {{0, 1, 2, 3}, {2, 3, 0, 1}, {1, 0, 3, 2}, {3, 2, 1, 0}};

const int* Positions(int word_order) { return kBytePositions[std::clamp(word_order, 0, 3)]; }

// Lays the registers out as wire bytes, high byte first, then picks them most significant first.
// With order 1, registers 0x5678, 0x1234 give wire 56 78 12 34 and the value 0x12345678.
std::uint32_t Assemble(int word_order, const std::uint16_t registers[2]) {
    const std::uint8_t wire[4] = {
        static_cast<std::uint8_t>(registers[0] >> 8), static_cast<std::uint8_t>(registers[0] & 0xFF),
        static_cast<std::uint8_t>(registers[1] >> 8), static_cast<std::uint8_t>(registers[1] & 0xFF)};
    const int* positions = Positions(word_order);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | wire[positions[i]];
    return value;
}

// Reverse of Assemble. With order 2, 0x12345678 becomes registers 0x3412, 0x7856.
void Split(int word_order, std::uint32_t value, std::uint16_t registers[2]) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    const int* positions = Positions(word_order);
    registers[0] = static_cast<std::uint16_t>(bytes[positions[0]] << 8 | bytes[positions[1]]);
    registers[1] = static_cast<std::uint16_t>(bytes[positions[2]] << 8 | bytes[positions[3]]);
}

// Bounds are whole numbers for the integer types, so a value that passes here cannot round out of
// its type. 32767.4 is refused for Int16, not rounded down.
bool InRange(int value_type, double raw) {
    switch (value_type) {
    case kBool: return raw >= 0 && raw <= 1;
    case kInt16: return raw >= -32768 && raw <= 32767;
    case kUInt16: return raw >= 0 && raw <= 65535;
    case kInt32: return raw >= -2147483648.0 && raw <= 2147483647.0;
    case kUInt32: return raw >= 0 && raw <= 4294967295.0;
    case kFloat32: return raw >= -kLargestSingle && raw <= kLargestSingle;
    default: return false;
    }
}

constexpr std::uint32_t kModbusException = 0x01000000u;

// What happened and what to check, by the exception the device sent or by the library's text.
const char* ModbusFailureMeaning(std::uint32_t status, const std::string& detail) {
    // The exception number sits in the low byte: 0x01000002 is exception 2. The bare base value
    // carries no number and is judged by its text below.
    if (status > kModbusException && status <= kModbusException + 0xFF) {
        switch (status - kModbusException) {
        case 1: return "PLC不支持该功能码，请检查变量的功能码";
        case 2: return "PLC拒绝该地址（非法数据地址），请检查变量地址与站号";
        case 3: return "PLC拒绝该数值或数量（非法数据值），请检查变量类型与数量";
        case 4: return "PLC执行请求时出错（从站设备故障），请检查PLC";
        case 5: return "PLC已接受请求但仍在处理，结果未知";
        case 6: return "PLC忙，稍后自动重试";
        case 8: return "PLC存储奇偶校验错误，请检查PLC";
        case 10: return "网关找不到到目标设备的路径，请检查网关配置";
        case 11: return "网关后的目标设备未应答，请检查目标设备是否在线及站号";
        default: return "PLC返回Modbus异常，请检查变量设置";
        }
    }
    // The first matching phrase wins, and the match is case-sensitive.
    const auto has = [&](const char* part) { return detail.find(part) != std::string::npos; };
    if (has("Connection refused")) return "无法连接PLC（连接被拒绝），请检查IP与端口";
    if (has("Timeout") || has("timed out")) return "PLC未在超时时间内应答，请检查网络、站号与PLC是否在线";
    if (has("closed")) return "连接被PLC关闭，下次通信重新连接";
    if (has("not equal") || has("Not correct"))
        return "PLC的应答与请求不符（站号、事务号或功能码不一致），请检查站号与网关";
    return "Modbus通信失败，请检查网络与PLC";
}

}  // namespace

double RoundHalfAway(double value) { return std::round(value); }

double RawFromRegisters(int value_type, int word_order, const std::uint16_t registers[2]) {
    switch (value_type) {
    case kBool: return registers[0] != 0 ? 1.0 : 0.0;
    case kInt16: return static_cast<std::int16_t>(registers[0]);
    case kUInt16: return registers[0];
    case kInt32: return static_cast<std::int32_t>(Assemble(word_order, registers));
    case kUInt32: return Assemble(word_order, registers);
    case kFloat32: {
        const std::uint32_t bits = Assemble(word_order, registers);
        float single = 0;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&single, &bits, sizeof single);
        return single;
    }
    default: return 0.0;
    }
}

// When this returns false the registers are left untouched, so the caller must not send them.
bool RegistersFromRaw(int value_type, int word_order, double raw, std::uint16_t registers[2]) {
    if (!std::isfinite(raw) || !InRange(value_type, raw)) return false;
    if (value_type == kFloat32) {
        const float single = static_cast<float>(raw);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &single, sizeof bits);
        Split(word_order, bits, registers);
    } else if (value_type == kInt32 || value_type == kUInt32) {
        const auto whole = static_cast<std::int64_t>(RoundHalfAway(raw));
        Split(word_order, static_cast<std::uint32_t>(whole), registers);
    } else {
        const auto whole = static_cast<std::int64_t>(RoundHalfAway(raw));
        // Masking keeps the two's complement bits: -1 becomes 0xFFFF.
        registers[0] = static_cast<std::uint16_t>(whole & 0xFFFF);
        registers[1] = 0;
    }
    return true;
}

std::string ModbusStatusText(std::uint32_t status, const char* last_error_text) {
    // Callers take the empty string as success, so each status above this limit must yield text.
    if (status <= 0xFFFFFF) return {};
    const bool detailed = last_error_text != nullptr && last_error_text[0] != '\0';
    // Without library text the status number stands in, printed as signed: 0x01000002 gives
    // 16777218.
    const std::string detail =
        detailed ? std::string(last_error_text) : "状态=" + std::to_string(static_cast<std::int32_t>(status));
    return std::string(ModbusFailureMeaning(status, detail)) + "（" + detail + "）";
}

}  // namespace hmi
