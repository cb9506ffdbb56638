#pragma once

#include <cstdint>

// The MC protocol 3E binary codec: device names to device codes, batch read and write request
// bodies, the 3E request frame around a body and the check of a response. Buffers are
// malloc'ed; whoever receives one frees its data with free().

struct McDevice {
    std::uint8_t code;
    bool is_bit;
    char name[3];  // "D", "M"...: the letter, NUL-terminated
    int radix;
    int number;
    int points;
};

struct McBuffer {
    std::uint8_t* data;
    int length;  // an empty buffer (null, 0) means failure
};

// Only the devices that the native address check lets through are known: D, W (words) and
// M, X, Y, B, L (bits).
bool McParseDeviceName(const char* text, int points, McDevice* device);
McBuffer McBuildReadMessage(const McDevice& device, bool bit_units);
// One byte per point (0 = OFF, other = ON), packed two points per byte.
McBuffer McBuildBitWriteMessage(const McDevice& device, const std::uint8_t* bits, int count);
// Takes the little-endian word data over on success (frees it after copying); on failure the
// caller keeps it.
McBuffer McBuildWordWriteMessage(const McDevice& device, McBuffer words);
// The core stays with the caller.
McBuffer McPackCommand(const McBuffer& core, std::uint8_t network, std::uint8_t station);
// 0 for a whole, normal response (its data copied into *data when asked for and present),
// 1 for an end code or a length that does not add up, 2 when memory ran out, 3 when empty.
int McParseResponse(const McBuffer& response, McBuffer* data);
// One line on the standard error stream: time, code, message, recovery hint and custom text.
void McReportError(int code, const char* custom_message);
