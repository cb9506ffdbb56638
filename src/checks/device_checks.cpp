/*
 * Checks the project's devices and appends what it finds to the shared issue list. CheckDevices
 * looks at each device by itself: settings, vendor options, event bindings and the fit of its
 * driver pack. CheckSerialPorts compares enabled Modbus RTU devices with one another to find a
 * port used twice. Both work on the model alone and report with widget id 0, as a device finding
 * belongs to no widget.
 */
#include <unordered_map>

#include "checks/checker_sections.h"
#include "comm/device_packs.h"
#include "comm/device_settings_rules.h"
#include "model/records/enumerations.h"

namespace {

// The serial port as the operating system sees it: blanks do not matter, letters ignore case.
std::string SerialPortKey(const std::string& port) {
    std::string key;
    key.reserve(port.size());
    // Blanks are dropped anywhere in the text, so " com 3" and "COM3" give the same key. Only a to
    // z are raised, independent of the locale.
    for (const char c : port) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') continue;
        key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return key;
}

}  // namespace

void CheckDevices(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    for (const HmiDevice& device : context.model.devices) {
        const std::string scope = "设备 #" + std::to_string(device.id);
        // Both validators return an empty text when satisfied. They run independently, so one
        // device can receive a finding from each.
        if (std::string problem = hmi::ValidateDeviceSettings(device); !problem.empty())
            AddCheckIssue(issues, 0, scope, problem, 0);
        if (std::string problem = hmi::ValidateVendorOptions(device); !problem.empty())
            AddCheckIssue(issues, 0, scope, problem, 0);
        CheckDeviceEventBinding(issues, scope, device.on_online, "上线");
        CheckDeviceEventBinding(issues, scope, device.on_offline, "离线");
        const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(device);
        if (pack == nullptr) {
            AddCheckIssue(issues, 0, scope,
                          "设备驱动不存在：" +
                              (device.driver_id.empty() ? std::string("当前通信方式没有可用设备包") : device.driver_id),
                          0);
            // The remaining checks read the pack, so they are skipped when it could not be
            // resolved.
            continue;
        }
        if (!hmi::DriverSupportsTransport(*pack, device.transport))
            AddCheckIssue(issues, 0, scope, "所选设备包不支持当前通信方式", 0);
        // A disabled device may keep a development-only pack without a finding.
        if (device.enabled && pack->Descriptor().verification == hmi::kDriverDevelopmentOnly)
            AddCheckIssue(issues, 0, scope, "所选设备驱动仅为开发状态，不能用于生产运行", 0);
    }
}

void CheckSerialPorts(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    std::unordered_map<std::string, int> first_device_on_port;
    for (const HmiDevice& device : context.model.devices) {
        if (!device.enabled || device.transport != kHmiTransportModbusRtu) continue;
        const std::string key = SerialPortKey(device.serial_port);
        // try_emplace leaves an existing entry alone, so the first device stays the reference. If
        // devices 4, 7 and 9 share COM3, then 7 and 9 each get a finding that names 4.
        const auto [first, added] = first_device_on_port.try_emplace(key, device.id);
        if (!added)
            AddCheckIssue(issues, 0, "设备 #" + std::to_string(device.id),
                          "串口与设备 #" + std::to_string(first->second) + " 重复占用：" + key, 0);
    }
}
