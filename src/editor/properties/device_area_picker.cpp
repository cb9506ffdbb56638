/*
 * Draws the rows that set a direct device address: a device combo, an area combo filled from that
 * device's pack, and a number. DrawDeviceAreaPicker looks the device up again after its combo, so
 * the rows below follow a choice made in the same frame. Area and number are then joined into one
 * address and checked against the pack. A choice or edit goes straight into the caller's variables
 * and raises `modified`, which is not lowered here.
 */
#include <imgui.h>

#include <string>

#include "comm/device_packs.h"
#include "comm/modbus_address.h"
#include "editor/properties/property_host.h"
#include "editor/properties/property_pickers.h"
#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "window/literal_label.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace {

const ImVec4 kRouteErrorColor(1.0f, 0.4f, 0.3f, 1.0f);

void DrawDeviceCombo(HmiProjectModel& model, const std::string& label, const HmiDevice* device, int& device_id,
                     bool& modified) {
    if (!LiteralBeginCombo(label.c_str(), device != nullptr ? device->name : "未选择设备")) return;
    for (const HmiDevice& candidate : model.devices) {
        // Keys each row by device id, so two devices with the same name stay separate items.
        ImGui::PushID(candidate.id);
        if (LiteralSelectable(candidate.name, candidate.id == device_id)) {
            device_id = candidate.id;
            model.last_device_id = candidate.id;
            modified = true;
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// The area is kept by name, not by index. Choosing another device leaves the old name in place,
// and it still shows as the preview even if the new pack has no such area.
void DrawAreaCombo(const std::string& label, const hmi::IDeviceDriver* pack, std::string& area, bool& modified) {
    if (!LiteralBeginCombo(label.c_str(), area)) return;
    if (pack == nullptr) {
        PropertyHint("先选择设备");
    } else {
        for (const hmi::DriverAddressArea& candidate : pack->Descriptor().areas) {
            if (LiteralSelectable(candidate.name, candidate.name == area)) {
                area = candidate.name;
                modified = true;
            }
        }
    }
    ImGui::EndCombo();
}

}  // namespace

namespace hmi {

void DrawDeviceAreaPicker(HmiProjectModel& model, PropertyHost& host, const char* prefix, int& device_id,
                          std::string& area, int& number, bool& modified) {
    const std::string head(prefix);
    HmiDevice* device = host.FindDevice(device_id);
    DrawDeviceCombo(model, head + "设备", device, device_id, modified);
    device = host.FindDevice(device_id);
    // Takes in each transport numbered from this constant upwards. Returning here leaves the
    // stored area and number as they were.
    if (device != nullptr && device->transport >= kHmiTransportOpcUa) {
        WrappedText("此协议使用完整地址/NodeId变量。请关闭直接地址，选择已建立的变量。");
        return;
    }
    const hmi::IDeviceDriver* pack = device != nullptr ? hmi::ResolveDeviceDriver(*device) : nullptr;
    DrawAreaCombo(head + "软元件", pack, area, modified);
    if (PropertyInputInt((head + "编号").c_str(), number)) modified = true;
    // Runs each frame, before the address is built, so the joined text has no minus sign.
    if (number < 0) number = 0;
    if (pack == nullptr) return;
    // Area "D" with number 100 gives "D100".
    const std::string address = area + std::to_string(number);
    const hmi::TagRoute route = hmi::DescribeTagRoute(*device, address, 3, false, 1);
    if (route.ok)
        PropertyHint("%s", route.summary.c_str());
    else
        TextColoredReadable(kRouteErrorColor, "%s", route.error.c_str());
    // Null when the pack has no area of that name, for example before one is chosen; the rule row
    // is then left out.
    if (const hmi::DriverAddressArea* rule = hmi::FindDriverAreaByName(*pack, area))
        PropertyHint("区域规则：%s · %s · %u～%u", rule->hint.c_str(), rule->writable ? "可写" : "只读",
                     static_cast<unsigned>(rule->min), static_cast<unsigned>(rule->max));
}

}  // namespace hmi
