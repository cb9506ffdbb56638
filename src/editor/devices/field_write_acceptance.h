#pragma once

#include <string>

#include <imgui.h>

struct HmiDevice;

// The on-site acceptance of a device's settings for PLC writes, as the device window records it.

// Whether a setting that the acceptance covers differs: the pack and its options, the model and
// firmware, the acceptance record and every connection setting. Name, enabled, time-out, poll,
// event actions and the acceptance's own flag, fingerprint and proof do not count.
bool CriticalCommSettingsChanged(const HmiDevice& before, const HmiDevice& after);

// Withdraws the acceptance of `after` when `before` held one and a covered setting changed;
// true when it did.
bool GuardFieldWriteAcceptance(const HmiDevice& before, HmiDevice& after);

// The acceptance box was set to `checked`: records the acceptance when model, firmware and a
// valid record are there and the proof could be made, else leaves the device unaccepted with
// the reason in `message` (unchanged when there is none).
void ToggleFieldWriteAcceptance(HmiDevice& device, bool checked, std::string& message);

struct AcceptanceStatus {
    ImVec4 color;
    const char* text;
};
// The status line under the acceptance box.
AcceptanceStatus FieldWriteAcceptanceStatus(const HmiDevice& device);

inline constexpr const char* kAcceptanceWithdrawnText =
    "关键通信配置已变更：现场写入验收已自动清除，请重新完成验收后再允许 PLC 写入。";
