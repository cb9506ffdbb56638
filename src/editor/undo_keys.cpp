/*
 * Turns the undo and redo keys pressed in a frame into model calls and adds their results to the
 * modified flag.
 */
#include "editor/undo_keys.h"

#include <imgui.h>

namespace hmi {

void RunUndoKeys(HmiProjectModel& model, bool& modified) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyCtrl || io.WantTextInput) return;
    // Key repeat is on, so holding the keys keeps stepping through the history.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z), true))
        modified |= io.KeyShift ? model.Redo() : model.Undo();
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Y), true)) modified |= model.Redo();
}

}  // namespace hmi
