/*
 * Computes the two Modbus checksums and converts between bytes and upper-case hex text. The
 * functions keep no state and leave it to the caller to size the output buffers.
 */
#include "modbus/modbus_codecs.h"

uint16_t ModbusCrc16(const uint8_t* data, uint32_t length) {
    uint16_t crc = 0xFFFF;
    for (uint32_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = (crc & 1u) != 0;
            // The lowest bit is saved before this shift drops it, because it decides whether the
            // polynomial is applied.
            crc = static_cast<uint16_t>(crc >> 1);
            if (carry) crc ^= 0xA001;
        }
    }
    return crc;
}

uint8_t ModbusLrc(const uint8_t* data, uint32_t length) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    // Bytes 0x01 and 0x03 sum to 4 and give 0xFC, so adding the result to the bytes gives 0 modulo
    // 256.
    return static_cast<uint8_t>(0u - sum);
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The value of an upper-case hex digit, or -1.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

uint32_t ModbusBytesToAscii(const uint8_t* bytes, char* ascii, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        ascii[2 * i] = kHexDigits[bytes[i] >> 4];
        ascii[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    return length * 2;
}

uint16_t ModbusAsciiToBytes(const char* ascii, uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        const int value = HexValue(ascii[i]);
        // Bytes converted before the bad character stay in the output; only the returned 0 tells
        // of the failure.
        if (value < 0) return 0;
        // The even digit assigns the whole byte, which clears what it held, so the odd one can be
        // ORed in: '3' then 'A' gives 0x30, then 0x3A.
        if (i % 2 == 0)
            bytes[i / 2] = static_cast<uint8_t>(value << 4);
        else
            bytes[i / 2] = static_cast<uint8_t>(bytes[i / 2] | value);
    }
    return static_cast<uint16_t>((length + 1) / 2);
}
