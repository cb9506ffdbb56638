#pragma once

#include <string>

#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// The page manager's commands, each true when the project changed; refusals at a cap of the
// project file say which in `message`.
bool AddNewPage(HmiProjectModel& model, EditorState& state, std::string& message);
bool CopyPage(HmiProjectModel& model, EditorState& state, int page_id, std::string& message);
bool DeletePage(HmiProjectModel& model, EditorState& state, int page_id);

}  // namespace hmi
