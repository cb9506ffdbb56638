#pragma once

#include <string>

#include "model/project/project_model.h"

// Devices on closed local ports (each its own lane once configured, retrying slowly) and PLC tags
// spread over them, with the runtime fields a run leaves: every seventh tag invalid with a status,
// every fifth without a reply yet.
inline void AddPlcDevicesAndTags(HmiProjectModel& model, int devices, int tags) {
    for (int id = 1; id <= devices; ++id) {
        HmiDevice device;
        device.id = id;
        device.name = "PLC " + std::to_string(id);
        device.host = "127.0.0.1";
        device.tcp_port = 1 + id % 3;
        device.poll_ms = 1000;
        device.timeout_ms = 200;
        model.devices.push_back(device);
    }
    for (int id = 1; id <= tags; ++id) {
        HmiTag tag;
        tag.id = id;
        tag.name = "变量" + std::to_string(id);
        tag.source = 3;
        tag.device_id = id % devices + 1;
        tag.address = "4X" + std::to_string(id % 60000);
        tag.valid = id % 7 != 0;
        tag.status = id % 7 == 0 ? "通信超时" : "";
        tag.updated_ns = id % 5 == 0 ? 0 : 1;
        tag.read_elapsed_ms = id % 11;
        model.tags.push_back(tag);
    }
}
