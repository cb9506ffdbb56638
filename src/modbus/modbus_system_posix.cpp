/*
 * Supplies the transports with error texts, a millisecond clock and a sleep on POSIX. Both message
 * helpers go through ModbusErrorCodeText, so unknown codes read the same in either.
 */
#include "modbus/modbus_system.h"

#include <cerrno>
#include <cstring>
#include <ctime>

std::string ModbusErrorCodeText(int code) {
    if (code == 0) return {};
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    // glibc words an undefined code as "Unknown error 12345"; comparing 13 characters drops that
    // number.
    if (text == nullptr || *text == '\0' || std::strncmp(text, "Unknown error", 13) == 0) return "Unknown error";
    return text;
}

std::string ModbusStatusText() { return ModbusErrorCodeText(errno); }

uint32_t ModbusTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 5 s and 250,000,000 ns give 5250; 64-bit arithmetic keeps the product whole until the cast.
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void ModbusSleepMs(uint32_t ms) {
    timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the unslept time back into rest, so a signal does not restart the full
    // sleep.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

std::string ModbusErrorCodeMessage(int code) {
    return "Error code: " + std::to_string(code) + ". " + ModbusErrorCodeText(code);
}
