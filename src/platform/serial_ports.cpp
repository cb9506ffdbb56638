/*
 * Gathers device paths from two sources into one set, which sorts them and drops duplicates, then
 * filters out names that are not ASCII. Both sources must spell a device the same way for the set
 * to merge them, so links are resolved and joined paths are normalised.
 */
#include "platform/serial_ports.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

namespace hmi::platform {
namespace {

namespace fs = std::filesystem;

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 127; });
}

bool IsCharacterDevice(const fs::path& path) {
    std::error_code error;
    return fs::is_character_file(path, error);
}

// A serial-core tty whose "type" is 0 has no UART behind it (the kernel registers a fixed number
// of such ports whether or not they exist).
bool HasUart(const fs::path& tty_entry) {
    // Drivers without a "type" attribute, and values that cannot be read as a number, count as
    // real hardware; only a readable 0 rules a port out.
    std::ifstream type_file(tty_entry / "type");
    if (!type_file) return true;
    int type = 0;
    type_file >> type;
    return !type_file || type != 0;
}

void AddByIdLinks(const SerialPortRoots& roots, std::set<std::string>& ports) {
    std::error_code error;
    const fs::path by_id = roots.dev / "serial" / "by-id";
    // A missing by-id folder sets the error, so the loop simply finds nothing.
    for (fs::directory_iterator it(by_id, error), end; !error && it != end; it.increment(error)) {
        std::error_code resolve_error;
        // A link whose device has gone fails to resolve and is skipped without ending the listing.
        const fs::path target = fs::canonical(it->path(), resolve_error);
        if (!resolve_error && IsCharacterDevice(target)) ports.insert(target.string());
    }
}

void AddSysfsDevices(const SerialPortRoots& roots, std::set<std::string>& ports) {
    std::error_code error;
    for (fs::directory_iterator it(roots.sys_class_tty, error), end; !error && it != end; it.increment(error)) {
        std::error_code entry_error;
        // Virtual terminals have no "device" entry, which is what keeps them out.
        if (!fs::exists(it->path() / "device", entry_error) || !HasUart(it->path())) continue;
        const fs::path node = roots.dev / it->path().filename();
        // A root given as "/dev/." would otherwise list "/dev/./ttyS0" beside the "/dev/ttyS0"
        // found through by-id.
        if (IsCharacterDevice(node)) ports.insert(node.lexically_normal().string());
    }
}

}  // namespace

std::vector<std::string> ListSerialPorts(const SerialPortRoots& roots) {
    std::set<std::string> ports;
    try {
        AddByIdLinks(roots, ports);
        AddSysfsDevices(roots, ports);
    } catch (...) {
        // Allocation failures only: the listing itself reports errors through error codes.
    }
    std::vector<std::string> names;
    for (const std::string& port : ports)
        if (IsAscii(port)) names.push_back(port);
    return names;
}

}  // namespace hmi::platform
