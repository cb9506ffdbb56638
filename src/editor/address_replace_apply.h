#pragma once

#include <string>

#include "editor/address_replace.h"
#include "editor/designer_host.h"
#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// Applies exactly the previewed changes as one undo step, refused when anything changed since the
// preview, while communication runs, in an offline preview or without the engineer role.
bool ApplyAddressReplace(HmiProjectModel& model, EditorState& state, DesignerHost& host,
                         const HmiAddressReplacePreview& preview, std::string& message);

}  // namespace hmi
