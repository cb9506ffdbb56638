#pragma once

#include <filesystem>

// True when `path` (a link is followed) is a character device that the kernel's tty drivers
// list as a serial line or the terminal side of a pseudo-terminal, as a virtual serial bridge
// offers. The device is never opened, so a port in use by a line is not disturbed.
namespace hmi::platform {

bool IsSerialTerminalDevice(const std::filesystem::path& path,
                            const std::filesystem::path& tty_drivers = "/proc/tty/drivers");

}  // namespace hmi::platform
