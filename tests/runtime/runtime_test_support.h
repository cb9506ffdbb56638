#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "comm/field_write_approval.h"
#include "model/logging/hmi_logger.h"
#include "model/records/all_records.h"

// A Modbus TCP device on 127.0.0.1 port 1, where nothing listens, and a writable holding
// register of a device.
inline HmiDevice UnreachableTcpDevice(int id) {
    HmiDevice device;
    device.id = id;
    device.host = "127.0.0.1";
    device.tcp_port = 1;
    return device;
}

inline HmiTag WritableRegisterTag(int id, int device_id) {
    HmiTag tag;
    tag.id = id;
    tag.source = kHmiSourceDevice;
    tag.device_id = device_id;
    tag.address = "4X10";
    tag.writable = true;
    return tag;
}

// A device accepted on site for this user (the test's private config folder holds the key).
inline void ApproveFieldWrites(HmiDevice& device) {
    device.model = "XD5E-30T-E";
    device.firmware = "V3.7";
    device.field_validation_record = "FAT-2026-117 line 3";
    device.field_write_validated = true;
    device.field_validation_fingerprint = hmi::FieldWriteFingerprint(device);
    hmi::MakeFieldWriteProof(device, device.field_validation_machine_proof);
}

// How many lines of the logger's recent ring contain the text.
inline std::size_t CountLogLines(const std::string& text) {
    const auto recent = HmiLogger::Instance().Recent();
    return static_cast<std::size_t>(std::count_if(
        recent.begin(), recent.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// Ticks the way the frame loop does until the condition holds or ten seconds pass. The ticked
// runtime is anything with a `RuntimeTick()`: the whole program or a runtime test fixture.
template <typename Runtime>
bool TickUntil(Runtime& runtime, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        runtime.RuntimeTick();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return false;
}
