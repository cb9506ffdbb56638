/*
 * Draws property rows with the label on the left and an input on the right, plus the hint text and
 * the line helper used between them. The typed functions only wrap one ImGui input each and pass
 * it to PropertyRow, which does the layout and returns whether the input changed. PropertyRow also
 * records the id of the input in last_property_value_id, which SameLineIfRoom reads to tell
 * whether the last item was such a row.
 */
#include "editor/property_rows.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <string_view>

#include "window/wrapped_text.h"

// Holds the id of the input in the latest labelled row. Labels that start with "##" skip the table
// and leave it as it was.
ImGuiID last_property_value_id = 0;

namespace {

constexpr double kLabelShare = 0.39;
constexpr float kLabelMinWidth = 65.0f;
constexpr float kLabelMaxWidth = 152.0f;
constexpr float kRoomAfterItem = 36.0f;

template <typename Widget>
bool PropertyRow(const char* label, Widget&& widget) {
    if (label[0] == '#' && label[1] == '#') return widget(label);

    // Each input is named "##value" and each table "property", so the label is what keeps the ids
    // of different rows apart. Two rows with the same label need different surrounding ids.
    ImGui::PushID(label);
    // In double, so that 39 % of 300 px is 117 px and not 116.99.
    const float share = static_cast<float>(kLabelShare * ImGui::GetContentRegionAvail().x);
    // With 300 px available the label gets 117. At 100 px the share of 39 is raised to 65, and at
    // 500 px the 195 are cut to 152.
    const float label_width = std::clamp(share, kLabelMinWidth, kLabelMaxWidth);
    const ImGuiTableFlags flags =
        ImGuiTableFlags_NoSavedSettings | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_PadOuterX;
    // A false result means that nothing is drawn, for instance when the table is clipped. EndTable
    // must then not be called, but the pushed id still has to be popped.
    if (!ImGui::BeginTable("property", 2, flags)) {
        ImGui::PopID();
        return false;
    }
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, label_width);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();

    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    // Text from "##" on serves only as an id, so it is kept out of the label and the tooltip.
    const char* visible_end = ImGui::FindRenderedTextEnd(label);
    // A label longer than its column wraps inside it instead of being cut off.
    WrappedText(std::string_view(label, static_cast<std::size_t>(visible_end - label)));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(visible_end - label), label);

    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-1.0f);
    const bool changed = widget("##value");

    // The caller's questions after the row (hovered, deactivated after an edit) are about the input.
    const ImGuiLastItemData value_item = GImGui->LastItemData;
    last_property_value_id = value_item.ID;
    ImGui::EndTable();
    ImGui::PopID();
    // Put back last, because ending the table replaces ImGui's record of the last item.
    GImGui->LastItemData = value_item;
    return changed;
}

}  // namespace

bool PropertyCheckbox(const char* label, bool& value) {
    return PropertyRow(label, [&](const char* id) { return ImGui::Checkbox(id, &value); });
}

bool PropertyColor(const char* label, float (&rgba)[4]) {
    return PropertyRow(label, [&](const char* id) { return ImGui::ColorEdit4(id, rgba); });
}

// With shows_stored_value, only a different index counts as a change. Without it, whatever the
// combo reports counts, for callers whose shown entry is not the stored value.
bool PropertyCombo(const char* label, int& index, const char* items, bool shows_stored_value) {
    return PropertyRow(label, [&](const char* id) {
        const int before = index;
        return ImGui::Combo(id, &index, items) && (index != before || !shows_stored_value);
    });
}

bool PropertyDragFloat2(const char* label, float (&value)[2], float speed, float minimum, float maximum) {
    return PropertyRow(label,
                       [&](const char* id) { return ImGui::DragFloat2(id, value, speed, minimum, maximum, "%.3f"); });
}

bool PropertyDragFloat(const char* label, float& value, float speed, float minimum, float maximum) {
    return PropertyRow(label,
                       [&](const char* id) { return ImGui::DragFloat(id, &value, speed, minimum, maximum, "%.3f"); });
}

bool PropertyInputDouble(const char* label, double& value) {
    return PropertyInputDouble(label, value, 0.0, 0.0, "%.6f");
}

bool PropertyInputDouble(const char* label, double& value, double step, double fast_step, const char* format) {
    return PropertyRow(label, [&](const char* id) { return ImGui::InputDouble(id, &value, step, fast_step, format); });
}

// Sets no limits, so a caller that needs a range must clamp after the row.
bool PropertyInputInt(const char* label, int& value) {
    return PropertyRow(label, [&](const char* id) { return ImGui::InputInt(id, &value, 1, 100); });
}

bool PropertyInputString(const char* label, std::string& value, const StringInput& input) {
    return PropertyRow(label, [&](const char* id) { return InputString(id, value, input); });
}

// The limits bind the dragging, not a number typed with Ctrl+click, so callers clamp before they
// index with the value.
bool PropertySliderInt(const char* label, int& value, int minimum, int maximum) {
    return PropertyRow(label, [&](const char* id) { return ImGui::SliderInt(id, &value, minimum, maximum, "%d"); });
}

// format is a printf format: text with a percent sign of its own has to be passed as an argument
// to "%s".
void PropertyHint(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormattedText(format, arguments);
    va_end(arguments);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    WrappedText(text);
    ImGui::PopStyleColor();
}

void SameLineIfRoom(float offset, float spacing) {
    // After a property row the next item stays on its own line, since the row fills the width. Id
    // 0 is left out because plain text items have no id.
    if (last_property_value_id != 0 && last_property_value_id == ImGui::GetItemID()) return;
    const float effective_spacing = spacing < 0.0f ? ImGui::GetStyle().ItemSpacing.x : spacing;
    if (offset == 0.0f) {
        const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
        // Breaks the line when fewer than 36 px would remain: an item ending at 200 with spacing 8
        // needs 244, so a right edge at 240 is too near. A fixed offset skips this test.
        if (ImGui::GetItemRectMax().x + effective_spacing + kRoomAfterItem > right) return;
    }
    ImGui::SameLine(offset, spacing);
}
