/*
 * Reads and writes the serial device and port chosen on this machine, together with the flag that
 * tells whether they were ever chosen. Absent keys read as device 0, an empty port and an unset
 * flag.
 */
#include "model/settings/runtime_serial_settings.h"

#include "model/settings/settings_files.h"
#include "platform/ini_store.h"

#include <algorithm>

HmiRuntimeSerialSettings ReadRuntimeSerialSettings(const std::filesystem::path& runtime_file) {
    HmiRuntimeSerialSettings settings;
    settings.device_id = hmi::platform::ReadIniInt(runtime_file, "Runtime", "SerialDeviceId", 0);
    std::string port = hmi::platform::ReadIniString(runtime_file, "Runtime", "SerialPort", "", kSerialPortBufferChars);
    // The cast matters where char is signed: byte 0xE4 would be negative there and pass the test.
    // One such byte drops the whole port name, not just that character.
    const bool ascii =
        std::all_of(port.begin(), port.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        settings.port = std::move(port);
    }
    return settings;
}

void WriteRuntimeSerialSettings(const std::filesystem::path& runtime_file, const HmiRuntimeSerialSettings& settings) {
    hmi::platform::WriteIniInteger(runtime_file, "Runtime", "SerialDeviceId", settings.device_id);
    hmi::platform::WriteIniString(runtime_file, "Runtime", "SerialPort", settings.port);
    // Set whatever the two values are, so device 0 with an empty port counts as an answer too.
    hmi::platform::WriteIniString(runtime_file, "Runtime", "PortConfigured", "1");
}

bool ReadPortConfigured(const std::filesystem::path& runtime_file) {
    return hmi::platform::ReadIniInt(runtime_file, "Runtime", "PortConfigured", 0) != 0;
}
