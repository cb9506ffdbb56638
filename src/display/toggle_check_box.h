#pragma once

#include "display/face_cache.h"

namespace hmi {

// The library's check box with its face kept in `cache` under `widget_id`: a page of thousands
// of switches would otherwise tessellate every rounded frame and check mark each frame. Lays out,
// takes clicks and reports a change as ImGui::Checkbox does; `label` may hide a part after "##".
// An `unknown` state shows a bar in place of the check mark.
bool ToggleCheckBox(FaceCache& cache, int widget_id, const char* label, bool& checked, bool unknown = false);

}  // namespace hmi
