/*
 * Draws the text fields and the combo row of editor forms. The two string functions pack their
 * limit and hint into a StringInput and leave the editing to the shared input functions, while
 * PropertyComboBox lays out a two-column table itself and lets the caller's callback fill the
 * list.
 */
#include "editor/text_rows.h"

#include <imgui.h>

#include <algorithm>

#include "editor/property_rows.h"
#include "window/literal_label.h"

bool PropertyString(const char* label, std::string& value, std::size_t max_bytes, const char* hint) {
    return PropertyInputString(label, value, StringInput{.max_bytes = max_bytes, .hint = hint});
}

bool HintedString(const char* id, const char* hint, std::string& value, std::size_t max_bytes, bool password) {
    ImGui::SetNextItemWidth(-1.0f);
    return InputString(id, value,
                       StringInput{.max_bytes = max_bytes,
                                   .hint = hint,
                                   .flags = password ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None});
}

bool PropertyComboBox(const char* label, std::string_view preview, const std::function<bool()>& items) {
    // The table and combo ids inside are the same for each row, so the label is what keeps two
    // rows apart.
    ImGui::PushID(label);
    // The label column of the property rows: 39 % of the width, within 65..152 px.
    const float label_width = std::clamp(0.39f * ImGui::GetContentRegionAvail().x, 65.0f, 152.0f);
    bool picked = false;
    if (ImGui::BeginTable(
            "property", 2,
            ImGuiTableFlags_NoSavedSettings | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_PadOuterX)) {
        // A region of 300 px gives 117 px; 100 px gives 39, raised to 65; 500 px gives 195, cut to
        // 152.
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, label_width);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::AlignTextToFramePadding();
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(label);
        ImGui::PopTextWrapPos();
        ImGui::TableSetColumnIndex(1);
        ImGui::SetNextItemWidth(-1.0f);
        // `items` runs only while the list is open, so a closed or clipped row answers false.
        if (LiteralBeginCombo("##value", preview)) {
            picked = items();
            ImGui::EndCombo();
        }
        ImGui::EndTable();
    }
    ImGui::PopID();
    return picked;
}
