#pragma once

class HmiProjectModel;
struct HmiDevice;
struct HmiDevicePanelState;
struct HmiMacroStep;

namespace hmi {
class EditorWindowsHost;
struct OpcBrowseItem;

// The editor of a device's online or offline event action; `modified` is raised when it changed.
void DrawDeviceEventAction(bool& modified, const char* label, HmiMacroStep& binding);
}  // namespace hmi

// The selected device's part of the device window; the field-write acceptance guard runs at its
// end. Nothing is written into the device unless the user changes a control: drawing a device
// never fills in defaults or clamps stored values. True when the project changed.
bool DrawDeviceSection(HmiProjectModel& model, HmiDevicePanelState& panel, hmi::EditorWindowsHost& host,
                       HmiDevice& device);

// "加入变量": a PLC tag of the device bound to the browsed node by its NodeId; false, with the
// reason in the panel's message, when the tag ids are used up or the project file has no room.
bool AddOpcNodeTag(HmiProjectModel& model, HmiDevicePanelState& panel, const HmiDevice& device,
                   const hmi::OpcBrowseItem& item);

// The OPC UA block: security, credentials and the node browser. True when the project changed.
bool DrawOpcUaSettings(HmiProjectModel& model, HmiDevicePanelState& panel, HmiDevice& device);
