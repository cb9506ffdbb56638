#pragma once

#include <imgui.h>

#include "display/themed_widget.h"
#include "editor/designer_host.h"
#include "model/project/project_model.h"

namespace hmi {

// One widget as the designer canvas shows it inside min..max (screen pixels) at `zoom`: the
// runtime faces with a neutral value, pictures and symbols without animation, and fixed sample
// texts for the clock and the vision widgets. `theme` is the appearance's palette of this frame.
// A widget that follows the theme wears the theme's colours while it is drawn and gets its own
// back before this returns, so no widget is copied for it.
void DrawDesignerPreview(const HmiProjectModel& model, DesignerHost& host, ImDrawList& list, const HmiWidget& widget,
                         ImVec2 min, ImVec2 max, float zoom, const ThemePalette& theme);

}  // namespace hmi
