/*
 * Prepares copied widgets in two steps: detaching a copy from its master and component, then
 * clearing state that belongs to the original.
 */
#include "editor/widget_copy.h"

#include "model/project/project_model.h"

HmiWidget DetachedWidgetCopy(const HmiProjectModel& model, const HmiWidget& widget) {
    // The master's look must be resolved before the link is cleared.
    HmiWidget copy = model.CopyWidgetWithMaster(widget);
    copy.vector_master_id = 0;
    copy.component_source.clear();
    copy.component_instance_id = 0;
    copy.component_slot = -1;
    copy.component_appearance_overrides = 0;
    return copy;
}

void ResetCopiedWidgetBindings(HmiWidget& widget) {
    if (widget.direct_address) {
        widget.tag_id = 0;
        widget.write_tag_id = 0;
    }
    widget.input_open = false;
    widget.input_ready = false;
}
