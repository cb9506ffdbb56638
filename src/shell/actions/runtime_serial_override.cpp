/*
 * Replaces the serial port of one device in memory and can put the project's port back.
 * CollectProjectSerialPorts reads whatever port the devices hold at that moment, so it has to run
 * before the first override, and its result belongs in project_ports, where the restore looks.
 * Applying finds the device, checks the text and only then writes the model and the override state
 * together.
 */
#include "shell/actions/runtime_serial_override.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "platform/serial_terminal_device.h"

namespace {

constexpr const char* kComPrefix = "COM";
constexpr const char* kDevicePrefix = "/dev/";

// With position 0, rfind can match only at the start and does not search the rest of the text.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Unlike std::isdigit, this comparison is also defined for negative char values.
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsComName(const std::string& port) {
    // The size test demands at least one digit, since all_of is true for an empty range: "COM"
    // fails and "COM12" passes. "com3" fails too, so typed text needs
    // NormalizeRuntimeSerialPortText first.
    return port.size() >= 4 && StartsWith(port, kComPrefix) && std::all_of(port.begin() + 3, port.end(), IsAsciiDigit);
}

bool IsDevicePathText(const std::string& port) {
    // Refuses paths that wander: "/dev/../tmp/x" normalizes to "/tmp/x" and no longer equals the
    // input. This compares text only and follows no links.
    return StartsWith(port, kDevicePrefix) && std::filesystem::path(port).lexically_normal() == port;
}

bool IsEnabledRtuDevice(const HmiDevice& device) {
    return device.enabled && device.transport == kHmiTransportModbusRtu;
}

// One body serves the const and the mutable lookup. Device appears only in the return type and
// cannot be deduced, so callers name both types.
template <typename Model, typename Device>
Device* FindSerialDevice(Model& model, int device_id) {
    return model.devices.FindIf([device_id](const HmiDevice& candidate) {
        return IsEnabledRtuDevice(candidate) && (device_id == 0 || candidate.id == device_id);
    });
}

void WarnRefusedOverride(const std::string& reason) {
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Runtime", "runtime serial override refused: " + reason);
}

}  // namespace

std::vector<ProjectSerialPort> CollectProjectSerialPorts(const HmiProjectModel& model) {
    std::vector<ProjectSerialPort> ports;
    for (const HmiDevice& device : model.devices) {
        if (IsEnabledRtuDevice(device)) ports.push_back({device.id, device.serial_port});
    }
    return ports;
}

HmiDevice* FindRuntimeSerialDevice(HmiProjectModel& model, int device_id) {
    return FindSerialDevice<HmiProjectModel, HmiDevice>(model, device_id);
}

const HmiDevice* FindRuntimeSerialDevice(const HmiProjectModel& model, int device_id) {
    return FindSerialDevice<const HmiProjectModel, const HmiDevice>(model, device_id);
}

bool IsRuntimeSerialPortText(const std::string& port, std::string& reason) {
    reason.clear();
    // A COM name is accepted by its form alone; only a device path is looked up as a device.
    if (IsComName(port)) return true;
    if (!IsDevicePathText(port)) {
        reason = "port \"" + port + "\" is neither COM followed by digits nor a device path below /dev/";
        return false;
    }
    if (!hmi::platform::IsSerialTerminalDevice(port)) {
        reason = "port " + port + " is not a serial terminal device";
        return false;
    }
    return true;
}

std::string NormalizeRuntimeSerialPortText(const std::string& port) {
    if (StartsWith(port, kDevicePrefix)) return port;
    std::string upper = port;
    // The parameter is unsigned char because std::toupper is undefined for negative values other
    // than EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

bool ApplyRuntimeSerialOverride(HmiProjectModel& model, RuntimeSerialOverride& override_state, int device_id,
                                const std::string& port) {
    if (port.empty()) return true;
    HmiDevice* device = FindRuntimeSerialDevice(model, device_id);
    if (device == nullptr) {
        WarnRefusedOverride(device_id == 0 ? std::string("the project has no enabled Modbus RTU device")
                                           : "no enabled Modbus RTU device with id " + std::to_string(device_id));
        return false;
    }
    std::string reason;
    if (!IsRuntimeSerialPortText(port, reason)) {
        WarnRefusedOverride(reason);
        return false;
    }
    // The text is stored as given, without normalizing it here.
    device->serial_port = port;
    // Keeps the id that was found, not the one asked for: a request for 0 that lands on device 4
    // stores 4, which RestoreProjectSerialPort can then match exactly.
    override_state.device_id = device->id;
    override_state.port = port;
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Runtime",
                                "runtime serial override device=" + std::to_string(device->id) + " port=" + port +
                                    " (source project unchanged)");
    return true;
}

bool RestoreProjectSerialPort(HmiProjectModel& model, RuntimeSerialOverride& override_state, int device_id) {
    HmiDevice* device = FindRuntimeSerialDevice(model, device_id);
    const auto entry = std::find_if(override_state.project_ports.begin(), override_state.project_ports.end(),
                                    [device_id](const ProjectSerialPort& port) { return port.device_id == device_id; });
    // Both lookups must succeed before anything is written, so false leaves the model and the
    // override as they were.
    if (device == nullptr || entry == override_state.project_ports.end()) return false;
    device->serial_port = entry->port;
    // Only the port text is cleared; device_id keeps the last chosen device.
    override_state.port.clear();
    return true;
}
