/*
 * Draws one combo whose value is the index of the chosen label; it needs at least one label.
 */
#include "editor/label_combo.h"

#include <algorithm>

#include <imgui.h>

bool LabelCombo(const char* label, int& value, std::span<const char* const> labels, float width) {
    if (width > 0.0f) ImGui::SetNextItemWidth(width);
    const int count = static_cast<int>(labels.size());
    const int shown = std::clamp(value, 0, count - 1);
    bool changed = false;
    if (ImGui::BeginCombo(label, labels[static_cast<std::size_t>(shown)])) {
        for (int i = 0; i < count; ++i) {
            // Compared with value, not shown: with value 9 and three labels, picking the displayed
            // entry 2 still stores 2.
            if (ImGui::Selectable(labels[static_cast<std::size_t>(i)], i == shown) && i != value) {
                value = i;
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}
