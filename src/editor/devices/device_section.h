#pragma once

class RuntimeHmi;
struct HmiDevice;

// The selected device's part of the device window; the field-write acceptance guard runs at its
// end. Nothing is written into the device unless the user changes a control: drawing a device
// never fills in defaults or clamps stored values. True when the project changed.
bool DrawDeviceSection(RuntimeHmi& hmi, HmiDevice& device);

namespace hmi {
struct OpcBrowseItem;
}

// "加入变量": a PLC tag of the device bound to the browsed node by its NodeId; false when the
// tag ids are used up.
bool AddOpcNodeTag(RuntimeHmi& hmi, const HmiDevice& device, const hmi::OpcBrowseItem& item);

// The OPC UA block: security, credentials and the node browser. True when the project changed.
bool DrawOpcUaSettings(RuntimeHmi& hmi, HmiDevice& device);
