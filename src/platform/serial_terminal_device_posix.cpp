/*
 * Takes the device numbers of the path from stat and looks for them in the kernel's table of tty
 * drivers. The first line of an accepted type whose major matches and whose minor range holds the
 * device gives true; a table that cannot be read gives false.
 */
#include "platform/serial_terminal_device.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct TtyDriverRange {
    unsigned major = 0;
    unsigned first_minor = 0;
    unsigned last_minor = 0;
    std::string type;
};

// One line of the drivers table: name, device prefix, major, minor or minor range, type.
bool ParseDriverLine(const std::string& line, TtyDriverRange& range) {
    std::istringstream fields(line);
    std::string name, prefix, minors;
    // The line "serial /dev/ttyS 4 64-111 serial" gives major 4, minors 64 to 111 and type
    // "serial", so device 4:64 matches. A line with fewer fields is refused.
    if (!(fields >> name >> prefix >> range.major >> minors >> range.type)) return false;
    const std::size_t dash = minors.find('-');
    try {
        range.first_minor = static_cast<unsigned>(std::stoul(minors.substr(0, dash)));
        range.last_minor =
            dash == std::string::npos ? range.first_minor : static_cast<unsigned>(std::stoul(minors.substr(dash + 1)));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The master side of a pseudo-terminal has another type in the table and is refused.
bool IsSerialLineType(const std::string& type) { return type == "serial" || type == "pty:slave"; }

}  // namespace

bool hmi::platform::IsSerialTerminalDevice(const std::filesystem::path& path,
                                           const std::filesystem::path& tty_drivers) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    const unsigned device_major = major(status.st_rdev);
    const unsigned device_minor = minor(status.st_rdev);

    std::ifstream drivers(tty_drivers);
    std::string line;
    while (std::getline(drivers, line)) {
        TtyDriverRange range;
        if (!ParseDriverLine(line, range) || !IsSerialLineType(range.type)) continue;
        if (range.major == device_major && device_minor >= range.first_minor && device_minor <= range.last_minor) {
            return true;
        }
    }
    return false;
}
