#include "app/runtime_hmi.h"

hmi::PlcTagIndex& RuntimeHmi::PlcTagsByDevice() {
    plc_tag_index.Update(devices, tags, Revisions()[RecordCollection::Devices], Revisions()[RecordCollection::Tags]);
    return plc_tag_index;
}
