#include "editor/devices/device_deletion.h"

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "editor/editor_state.h"
#include "editor/devices/device_panel_rules.h"

bool DeleteDeviceAsUndoStep(RuntimeHmi& hmi, int device_id, std::string& message) {
    // Lanes would go on polling the device and its tags would lose their binding under a
    // running line.
    if (hmi.runtime_state->communication_on) {
        message = "通信运行中不能删除设备，请先停止通信。";
        return false;
    }
    const bool reopen = hmi.edit_pending;
    hmi.CommitEdit();
    hmi.BeginEdit();
    DeleteDevice(hmi.devices.MutableAll(), hmi.tags.MutableAll(), hmi.widgets.MutableAll(), hmi.editor_state->tag_panel.import_device,
                 device_id);
    hmi.CommitEdit();
    if (reopen) hmi.BeginEdit();
    return true;
}
