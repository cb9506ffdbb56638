#pragma once

#include <cstdint>
#include <string>

// The system's text for the calling thread's last error code (errno): empty for 0,
// "Unknown error" when the system has none. The tail of transport messages.
std::string ModbusStatusText();

// The system's text for the given error code, by the same rules.
std::string ModbusErrorCodeText(int code);

// A 32-bit millisecond tick count. Elapsed times subtract two ticks as unsigned 32-bit
// numbers, so a wrap of the counter does not disturb them.
uint32_t ModbusTickCount();

// Sleeps the given milliseconds.
void ModbusSleepMs(uint32_t ms);

// "Error code: " + the decimal code + ". " + the system's text for it: the tail of a
// transport message.
std::string ModbusErrorCodeMessage(int code);
