#include "editor/devices/device_deletion.h"

#include "editor/devices/device_panel_rules.h"
#include "editor/editor_windows_host.h"
#include "model/project/project_model.h"

bool DeleteDeviceAsUndoStep(HmiProjectModel& model, hmi::EditorWindowsHost& host, int& tag_import_device, int device_id,
                            std::string& message) {
    // Lanes would go on polling the device and its tags would lose their binding under a
    // running line.
    if (host.CommunicationRunning()) {
        message = "通信运行中不能删除设备，请先停止通信。";
        return false;
    }
    const bool reopen = model.edit_pending;
    model.CommitEdit();
    model.BeginEdit();
    DeleteDevice(model.devices.MutableAll(), model.tags.MutableAll(), model.widgets.MutableAll(), tag_import_device,
                 device_id);
    model.CommitEdit();
    if (reopen) model.BeginEdit();
    return true;
}
