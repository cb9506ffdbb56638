#pragma once

#include <cstdint>
#include <string>

// Raw tag values in Modbus registers: 16-bit types in one register, 32-bit types in two with
// the tag's word order (0 ABCD, 1 CDAB, 2 BADC, 3 DCBA; below 0 counts as 0, above 3 as 3).
namespace hmi {

// The raw value of a numeric type (0 BOOL .. 5 Float32) held by the registers.
double RawFromRegisters(int value_type, int word_order, const std::uint16_t registers[2]);

// The registers that carry `raw`. False when it is not finite or outside the type's range
// (BOOL 0..1, Int16, UInt16, Int32, UInt32, Float32 up to the largest finite single).
bool RegistersFromRaw(int value_type, int word_order, double raw, std::uint16_t registers[2]);

// Nearest integer, halves away from zero.
double RoundHalfAway(double value);

// Empty for a good library status; otherwise the library's text, or the status number.
std::string ModbusStatusText(std::uint32_t status, const char* last_error_text);

}  // namespace hmi
