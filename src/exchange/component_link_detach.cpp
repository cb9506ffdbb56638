/*
 * Unlinks a whole component instance starting from one of its widgets: once the role and link
 * checks have passed, the link fields are reset on every widget with the same source and instance
 * number.
 */
#include <string>

#include "app/runtime_hmi.h"
#include "model/logging/hmi_logger.h"

bool RuntimeHmi::DetachComponentLink(int widget_id, std::string& message)
{
    if (!HasEngineerRole()) {
        message = "解除组件关联需要工程师权限";
        return false;
    }
    const HmiWidget* widget = FindWidget(widget_id);
    if (widget == nullptr || widget->component_source.empty() || widget->component_instance_id <= 0) {
        message = "当前控件不是关联组件实例";
        return false;
    }
    // Copies, because the loop clears these fields, possibly in the very widget `widget` points
    // to; comparing against that would then miss the remaining members.
    const std::string source = widget->component_source;
    const int instance = widget->component_instance_id;
    CommitEdit();
    BeginEdit();
    int detached = 0;
    for (HmiWidget& member : widgets) {
        if (member.component_source != source || member.component_instance_id != instance)
            continue;
        member.component_source.clear();
        member.component_instance_id = 0;
        // -1 names no slot, so IsSyncableLink refuses the widget from here on.
        member.component_slot = -1;
        member.component_appearance_overrides = 0;
        ++detached;
    }
    if (!CommitEdit()) {
        message = "组件关联未发生变化";
        return false;
    }
    message.clear();
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Component",
                                "detached source=" + source + " widgets=" + std::to_string(detached));
    return true;
}
