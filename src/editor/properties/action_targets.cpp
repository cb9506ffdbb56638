/*
 * Finds and draws the targets of an action: pages, alarm rules and the value to write. The combo
 * and its warning both rely on IsPageTarget, so what is offered and what is accepted cannot drift
 * apart.
 */
#include "editor/properties/action_targets.h"

#include <imgui.h>

#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "window/literal_label.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace hmi::panel {

bool IsPageTarget(const HmiPage& page, int action) {
    // Every action other than opening a popup is treated like a page switch and gets ordinary
    // pages.
    return !page.common && page.popup == (action == kHmiActionOpenPopup);
}

const HmiAlarmRule* AlarmRuleWithId(const HmiProjectModel& model, int id) {
    // The first match wins. The result points into the model's own collection, so it must not be
    // kept across a change to the alarms.
    for (const HmiAlarmRule& rule : model.alarms)
        if (rule.id == id) return &rule;
    return nullptr;
}

std::string AlarmRuleLabel(const HmiAlarmRule& rule) {
    std::string label(1, '#');
    label.append(std::to_string(rule.id)).append(1, ' ').append(rule.content);
    return label;
}

void DrawTargetPageCombo(HmiProjectModel& model, int action, const char* tag, const char* note, int& page_id,
                         bool& modified) {
    // Stays null for a deleted page and also for an existing one of the wrong kind, such as a
    // popup when the action switches pages.
    const HmiPage* stored = nullptr;
    for (const HmiPage& page : model.pages)
        if (page.id == page_id && IsPageTarget(page, action) && stored == nullptr) stored = &page;
    if (LiteralBeginCombo("目标页面", stored != nullptr ? stored->name : "请选择页面")) {
        for (const HmiPage& page : model.pages) {
            if (!IsPageTarget(page, action)) continue;
            ImGui::PushID(tag);
            ImGui::PushID(page.id);
            if (LiteralSelectable(page.name, page.id == page_id)) {
                page_id = page.id;
                modified = true;
            }
            ImGui::PopID();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (note != nullptr) WrappedText(note);
    if (stored == nullptr) TextColoredReadable(kOrange, "目标页面无效，请重新选择");
}

// Fifteen significant digits show a large count such as 4294967295 in full, not in exponent form.
bool WriteValueRow(double& value) { return PropertyInputDouble("写入值", value, 0.0, 0.0, "%.15g"); }

}  // namespace hmi::panel
