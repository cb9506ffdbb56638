#include "shell/actions/runtime_serial_override.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "app/runtime_hmi.h"
#include "model/logging/hmi_logger.h"
#include "platform/serial_terminal_device.h"

namespace {

constexpr const char* kComPrefix = "COM";
constexpr const char* kDevicePrefix = "/dev/";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsComName(const std::string& port) {
    return port.size() >= 4 && StartsWith(port, kComPrefix) &&
           std::all_of(port.begin() + 3, port.end(), IsAsciiDigit);
}

bool IsDevicePathText(const std::string& port) {
    return StartsWith(port, kDevicePrefix) && std::filesystem::path(port).lexically_normal() == port;
}

bool IsEnabledRtuDevice(const HmiDevice& device) {
    return device.enabled && device.transport == kHmiTransportModbusRtu;
}

template <typename Hmi, typename Device>
Device* FindSerialDevice(Hmi& hmi, int device_id) {
    return hmi.devices.FindIf([device_id](const HmiDevice& candidate) {
        return IsEnabledRtuDevice(candidate) && (device_id == 0 || candidate.id == device_id);
    });
}

void WarnRefusedOverride(const std::string& reason) {
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Runtime", "runtime serial override refused: " + reason);
}

}  // namespace

std::vector<ProjectSerialPort> CollectProjectSerialPorts(const RuntimeHmi& hmi) {
    std::vector<ProjectSerialPort> ports;
    for (const HmiDevice& device : hmi.devices) {
        if (IsEnabledRtuDevice(device)) ports.push_back({device.id, device.serial_port});
    }
    return ports;
}

HmiDevice* FindRuntimeSerialDevice(RuntimeHmi& hmi, int device_id) {
    return FindSerialDevice<RuntimeHmi, HmiDevice>(hmi, device_id);
}

const HmiDevice* FindRuntimeSerialDevice(const RuntimeHmi& hmi, int device_id) {
    return FindSerialDevice<const RuntimeHmi, const HmiDevice>(hmi, device_id);
}

bool IsRuntimeSerialPortText(const std::string& port, std::string& reason) {
    reason.clear();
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
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

bool ApplyRuntimeSerialOverride(RuntimeHmi& hmi, RuntimeSerialOverride& override_state, int device_id,
                                const std::string& port) {
    if (port.empty()) return true;
    HmiDevice* device = FindRuntimeSerialDevice(hmi, device_id);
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
    device->serial_port = port;
    override_state.device_id = device->id;
    override_state.port = port;
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Runtime",
                                "runtime serial override device=" + std::to_string(device->id) + " port=" + port +
                                    " (source project unchanged)");
    return true;
}

bool RestoreProjectSerialPort(RuntimeHmi& hmi, RuntimeSerialOverride& override_state, int device_id) {
    HmiDevice* device = FindRuntimeSerialDevice(hmi, device_id);
    const auto entry = std::find_if(override_state.project_ports.begin(), override_state.project_ports.end(),
                                    [device_id](const ProjectSerialPort& port) { return port.device_id == device_id; });
    if (device == nullptr || entry == override_state.project_ports.end()) return false;
    device->serial_port = entry->port;
    override_state.port.clear();
    return true;
}
