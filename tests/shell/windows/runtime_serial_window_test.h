#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "model/settings/runtime_serial_settings.h"
#include "platform/ini_store.h"
#include "shell/windows/runtime_port_dialog.h"
#include "shell_windows_support.h"

// What a key of [Runtime] reads as when it was never written.
inline constexpr const char* kAbsentRuntimeKey = "<absent>";

// A locked runtime's project with one TCP station and two RTU stations (ids 3 and 5), the RTU
// station 3 chosen for the port override, and the runtime settings file of a fresh data folder.
class RuntimeSerialWindowTest : public ShellWindowTest {
protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        std::filesystem::create_directories(folder.path() / "config");  // made at start-up
        runtime_file = folder.path() / "config" / "hmi_runtime.ini";
        AddDevice(2, "TCP 站", kHmiTransportModbusTcp, "COM9");
        AddDevice(3, "主站PLC", kHmiTransportModbusRtu, "COM1");
        AddDevice(5, "备用PLC", kHmiTransportModbusRtu, "COM2");
        model.devices.back().station = 7;
        serial.project_ports = CollectProjectSerialPorts(model);
        serial.device_id = 3;
    }

    void AddDevice(int id, const char* name, int transport, const char* port) {
        HmiDevice device;
        device.id = id;
        device.name = name;
        device.transport = transport;
        device.serial_port = port;
        model.devices.push_back(device);
    }

    const HmiDevice& Device(int id) const {
        for (const HmiDevice& device : model.devices) {
            if (device.id == id) return device;
        }
        throw std::logic_error("no device");
    }

    std::string Stored(const char* key) const {
        return hmi::platform::ReadIniString(runtime_file, "Runtime", key, kAbsentRuntimeKey, 256);
    }

    RuntimePortDialogContext PortDialogContext(bool& open) {
        return {model,   serial, use_project_port, open, runtime_file, auto_start_option, auto_start_pending,
                running, notice};
    }

    ScratchFolder folder;
    std::filesystem::path runtime_file;
    RuntimeSerialOverride serial;
    bool use_project_port = false;
    bool auto_start_option = true;
    bool auto_start_pending = false;
    bool running = false;
    std::string notice;
};
