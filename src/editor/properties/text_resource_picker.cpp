/*
 * Draws a combo that binds a control to one entry of the project's localized texts, or to none
 * through id 0, and reports a choice through modified.
 */
#include <imgui.h>

#include <string>

#include "editor/properties/property_pickers.h"
#include "model/project/project_model.h"
#include "window/literal_label.h"

namespace hmi {

void DrawTextResourcePicker(HmiProjectModel& model, const char* label, int& text_id, bool& modified) {
    const HmiLocalizedText* bound = nullptr;
    for (const HmiLocalizedText& entry : model.localized_texts)
        if (entry.id == text_id && bound == nullptr) bound = &entry;
    // An id that matches no entry shows the same preview as id 0, yet text_id keeps its value
    // until something is chosen.
    if (!LiteralBeginCombo(label, bound != nullptr ? bound->key : "使用控件文字")) return;
    if (ImGui::Selectable("使用控件文字", text_id == 0)) {
        text_id = 0;
        modified = true;
    }
    for (const HmiLocalizedText& entry : model.localized_texts) {
        std::string item(1, '#');
        item.append(std::to_string(entry.id)).append("  ").append(entry.key);
        ImGui::PushID(entry.id);
        if (LiteralSelectable(item, entry.id == text_id)) {
            text_id = entry.id;
            modified = true;
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

}  // namespace hmi
