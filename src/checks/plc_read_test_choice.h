#pragma once

class RuntimeHmi;

// The diagnostics window's choice of device and tag for the read test, made every frame while
// the window is open: a device that is gone or disabled gives way to the first enabled one, a
// tag that is not one of the device's PLC tags to the device's first. Each change ends a test in
// progress with its reason.
void SyncPlcReadTestChoice(RuntimeHmi& hmi);
// The user picked another device or tag in the window's lists.
void ChoosePlcReadTestDevice(RuntimeHmi& hmi, int device_id);
void ChoosePlcReadTestTag(RuntimeHmi& hmi, int tag_id);
