#pragma once

#include <filesystem>
#include <string>

class HmiProjectModel;
struct HmiDevicePanelState;

namespace hmi {

class EditorWindowsHost;

// The window "通信设备管理": devices, their packs, settings, field-write acceptance and OPC UA
// browse. `tag_import_device` is the tag window's import device, forgotten with a deleted
// device. `modified` is raised whenever the project changed.
void DrawDevices(HmiProjectModel& model, HmiDevicePanelState& panel, int& tag_import_device, EditorWindowsHost& host,
                 bool& open, bool& modified);

// "增加设备": a device with the next id and this machine's first serial port, selected; false
// with the reason in the panel's message when the project cannot take it.
bool AddDevice(HmiProjectModel& model, HmiDevicePanelState& panel);

// Takes over the devices and tags of another project file into this blank project, every
// acceptance withdrawn and communication off; false with the reason otherwise.
bool ImportCommunicationFromProject(HmiProjectModel& model, EditorWindowsHost& host, const std::filesystem::path& file,
                                    std::string& message);

}  // namespace hmi
