#include <imgui.h>

#include "app/runtime_hmi.h"

void RuntimeHmi::RunUndoKeys(bool& modified) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyCtrl || io.WantTextInput) return;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z), true)) modified |= io.KeyShift ? Redo() : Undo();
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Y), true)) modified |= Redo();
}
