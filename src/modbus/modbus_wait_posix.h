#pragma once

#include <cstdint>

// Time-limited waits on descriptors, measured with the library's tick count.

// Milliseconds left of a wait of total ms that began at start; 0 when it is over.
int ModbusRemainingMs(uint32_t start, uint32_t total);

// Waits until the descriptor is ready for events or ms have passed: >0 ready, 0 time-out,
// <0 failure (errno set). An interrupted wait goes on.
int ModbusWaitFor(int fd, short events, uint32_t start, uint32_t total);
