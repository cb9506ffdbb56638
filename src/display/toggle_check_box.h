#pragma once

#include "display/face_cache.h"
#include "window/literal_label.h"

namespace hmi {

// The library's check box with its face kept in `cache` under `widget_id`: a page of thousands
// of switches would otherwise tessellate every rounded frame and check mark each frame. Lays out,
// takes clicks and reports a change as ImGui::Checkbox does; the label's text is shown whole.
// An `unknown` state shows a bar in place of the check mark.
bool ToggleCheckBox(FaceCache& cache, int widget_id, const LiteralLabel& label, bool& checked, bool unknown = false);

}  // namespace hmi
