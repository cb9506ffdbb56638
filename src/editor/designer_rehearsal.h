#pragma once

#include "editor/designer_host.h"
#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// Records the previews of the page the designer shows next, at the zoom and pan that frame will
// show it at in a canvas as in the last frame, in a GUI context of its own that draws nothing: the
// frame that then shows the page copies them. Called as a project opens, once the glyphs its texts
// need are baked; before the designer's first frame there is no canvas yet, and nothing is
// recorded. The editor's state is left as it was.
void RehearseDesignerFaces(const HmiProjectModel& model, const EditorState& state, DesignerHost& host);

}  // namespace hmi
