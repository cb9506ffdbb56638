#pragma once

#include <string>

namespace hmi {

// The one spelling of a serial port: "COM" and the number without leading zeros (white space,
// case and the device-namespace prefix ignored), or, on this platform, a plain absolute path
// below /dev/, kept as written. Throws std::runtime_error with the user message otherwise.
std::string NormalizeComPortName(std::string port_name);

}  // namespace hmi
