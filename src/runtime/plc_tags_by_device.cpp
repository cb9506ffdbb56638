#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"

hmi::PlcTagIndex& RuntimeHmi::PlcTagsByDevice() {
    runtime_state->plc_tag_index.Update(devices, tags, Revisions()[RecordCollection::Devices], Revisions()[RecordCollection::Tags]);
    return runtime_state->plc_tag_index;
}
