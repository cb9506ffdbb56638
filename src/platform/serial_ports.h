#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The serial ports of the computer, each named by its device path ("/dev/ttyS0",
// "/dev/ttyUSB0"), from the stable links in /dev/serial/by-id and the tty devices in
// /sys/class/tty that stand for real hardware. Sorted by byte value, without duplicates;
// a name with a byte above 127 is left out. Never throws; nothing found gives an empty list.
namespace hmi::platform {

struct SerialPortRoots {
    std::filesystem::path dev = "/dev";
    std::filesystem::path sys_class_tty = "/sys/class/tty";
};

std::vector<std::string> ListSerialPorts(const SerialPortRoots& roots = {});

}  // namespace hmi::platform
