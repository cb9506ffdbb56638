#pragma once

#include <filesystem>
#include <string>

// The locked runtime's local serial-port override in "hmi_runtime.ini", section "Runtime".
struct HmiRuntimeSerialSettings {
    int device_id = 0;  // 0: the first enabled Modbus RTU device
    std::string port;   // empty unless every character is ASCII
};

HmiRuntimeSerialSettings ReadRuntimeSerialSettings(const std::filesystem::path& runtime_file);
// Written when the port dialog is confirmed; also records that the question was answered.
void WriteRuntimeSerialSettings(const std::filesystem::path& runtime_file, const HmiRuntimeSerialSettings& settings);
// [Runtime] PortConfigured (default off): the launcher asks for the port dialog while it is off.
bool ReadPortConfigured(const std::filesystem::path& runtime_file);
