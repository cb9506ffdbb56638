#pragma once

#include <string>

#include "editor/designer_host.h"
#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// The hidden read and write tags of direct-address widgets follow the widgets' addresses. The
// whole pass revisits only widgets whose direct address, bindings or tags changed.
void SyncDirectAddressTags(HmiProjectModel& model, EditorState& state, DesignerHost& host, HmiWidget& widget);
void EnsureDirectAddressTag(HmiProjectModel& model, EditorState& state, DesignerHost& host, const HmiWidget& widget,
                            int& field, int device_id, const std::string& area, int number, bool writable,
                            const char* suffix);
void SyncAllDirectAddressTags(HmiProjectModel& model, EditorState& state, DesignerHost& host);
// Removes hidden tags that no record of the project refers to; true when one went.
bool RemoveOrphanDirectAddressTags(HmiProjectModel& model);

}  // namespace hmi
