#pragma once

#include "checks/check_windows_host.h"
#include "checks/check_windows_state.h"
#include "model/project/project_model.h"

namespace hmi {

// The diagnostics window's choice of device and tag for the read test, made every frame while
// the window is open: a device that is gone or disabled gives way to the first enabled one, a
// tag that is not one of the device's PLC tags to the device's first. Each change ends a test in
// progress with its reason.
void SyncPlcReadTestChoice(const HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host);
// The user picked another device or tag in the window's lists.
void ChoosePlcReadTestDevice(CheckWindowsState& state, CheckWindowsHost& host, int device_id);
void ChoosePlcReadTestTag(CheckWindowsState& state, CheckWindowsHost& host, int tag_id);

}  // namespace hmi
