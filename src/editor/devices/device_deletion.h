#pragma once

#include <string>

class HmiProjectModel;

namespace hmi {
class EditorWindowsHost;
}

// Deletes the device as one undo step of its own, also in the runtime view where no edit is
// open; refused with the reason in `message` while communication runs. The tag window's import
// device is cleared when it was this device.
bool DeleteDeviceAsUndoStep(HmiProjectModel& model, hmi::EditorWindowsHost& host, int& tag_import_device, int device_id,
                            std::string& message);
