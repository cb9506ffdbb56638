/*
 * Brings the index held in the runtime state up to the model's current lists and revisions before
 * handing it out.
 */
#include "runtime/plc_tags_by_device.h"

#include "runtime/runtime_state.h"

namespace hmi {

PlcTagIndex& PlcTagsByDevice(const HmiProjectModel& model, RuntimeState& state) {
    state.plc_tag_index.Update(model.devices, model.tags, model.Revisions()[RecordCollection::Devices],
                               model.Revisions()[RecordCollection::Tags]);
    return state.plc_tag_index;
}

}  // namespace hmi
