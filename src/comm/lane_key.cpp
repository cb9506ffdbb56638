#include "comm/lane_key.h"

#include <cctype>

#include "model/records/device_records.h"

namespace hmi {
namespace {

// White space removed; a COM name upper-cased without its device-namespace prefix. A device
// path keeps its case: two spellings of one path are two files on this platform.
std::string SerialLaneName(const std::string& port) {
    std::string name;
    for (char c : port) {
        if (!std::isspace(static_cast<unsigned char>(c))) name.push_back(c);
    }
    if (name.rfind("/dev/", 0) == 0) return name;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    return name;
}

}  // namespace

std::string LaneKey(const HmiDevice& device) {
    switch (device.transport) {
    case 0: return "tcp:" + std::to_string(device.id);
    case 1: return "serial:" + SerialLaneName(device.serial_port);
    case 2: return "opcua:" + std::to_string(device.id);
    default: return "native:" + std::to_string(device.transport) + ":" + std::to_string(device.id);
    }
}

}  // namespace hmi
