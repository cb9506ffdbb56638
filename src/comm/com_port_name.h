#pragma once

#include <string>

namespace hmi {

// The one spelling of a serial port: "COM" and the number without leading zeros (white space,
// case and the device-namespace prefix ignored), or, on this platform, a plain absolute path
// below /dev/, kept as written. Throws std::runtime_error with the user message otherwise.
std::string NormalizeComPortName(std::string port_name);

// The user message for a COM port name that this computer has no device for, else empty. Ports
// here are device files; a project made on Windows names ports like "COM7", which the serial
// line would look for as /dev/COM7 and fail with the system's English text.
std::string MissingComPortMessage(const std::string& port_name);

}  // namespace hmi
