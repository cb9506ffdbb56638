#pragma once

#include <cstdint>

// Line speeds without a B constant (14400, 250000, ...), set and read through the kernel's
// termios2, so that a rate is written to the line as given.

// Sets both directions of the open line to baudRate: 0, or the errno of the failure.
int ModbusSetCustomLineSpeed(int fd, uint32_t baudRate);

// The output speed the line holds, in bits per second; 0 when it cannot be read.
uint32_t ModbusLineOutputSpeed(int fd);
