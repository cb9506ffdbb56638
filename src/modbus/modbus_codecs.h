#pragma once

#include <cstdint>

// CRC-16/MODBUS: initial 0xFFFF, reflected polynomial 0xA001, no final XOR.
uint16_t ModbusCrc16(const uint8_t* data, uint32_t length);

// Modbus ASCII LRC: the two's complement of the 8-bit sum of the bytes.
uint8_t ModbusLrc(const uint8_t* data, uint32_t length);

// Each byte becomes two upper-case hex digits, high nibble first; no terminating zero.
// Returns the number of characters written (twice the length).
uint32_t ModbusBytesToAscii(const uint8_t* bytes, char* ascii, uint32_t length);

// Upper-case hex digit pairs to bytes; returns the number of bytes started (length / 2
// rounded up), or 0 as soon as a character is no upper-case hex digit.
uint16_t ModbusAsciiToBytes(const char* ascii, uint8_t* bytes, uint32_t length);
