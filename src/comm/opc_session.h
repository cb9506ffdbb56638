#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "comm/device_session.h"

struct HmiDevice;

namespace hmi {

// One child node as the node browser lists it.
struct OpcBrowseItem {
    std::string node_id;
    std::string display_name;
    int value_type = 1;
    bool is_variable = false;
    bool type_known = false;
    bool writable = false;
    bool is_array = false;
};

struct OpcBrowseResult {
    std::vector<OpcBrowseItem> items;
    std::string error;
    bool truncated = false;
};

// The session of an OPC UA device: connects at its first operation, reads and writes one tag
// per call through the node's Value attribute.
std::unique_ptr<IDeviceSession> MakeOpcSession(const HmiDevice& device);

// The children of one node (at most 500), with the type, access and rank of each variable,
// over a connection of its own that ends with the call. Meant for a background task; a set
// `cancelled` flag ends it after the server's current answer.
OpcBrowseResult BrowseOpcNodes(HmiDevice device, const std::string& start,
                               const std::atomic<bool>* cancelled = nullptr);

}  // namespace hmi
