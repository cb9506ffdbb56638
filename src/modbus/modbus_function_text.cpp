/*
 * Formats a message in a fixed buffer, cutting it after 255 characters.
 */
#include "modbus/modbus_function_text.h"

#include <cstdarg>
#include <cstdio>

std::string ModbusFormat(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}
