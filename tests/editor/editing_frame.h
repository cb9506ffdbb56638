#pragma once

#include <imgui.h>

#include "model/project/project_model.h"

// One editing frame as the workspace brackets it: the edit transaction opened, the window drawn,
// committed at the end. True when the project changed.
template <typename Draw>
bool EditingFrame(HmiProjectModel& model, Draw draw) {
    bool changed = false;
    ImGui::NewFrame();
    model.BeginEdit();
    draw(changed);
    ImGui::Render();
    if (model.CommitEdit()) changed = true;
    return changed;
}
