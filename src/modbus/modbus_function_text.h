#pragma once

#include <string>

// printf-style formatting of the function codes' failure messages.
std::string ModbusFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
