/*
 * Adds a macro or a step only after checking that the grown project file would stay within its
 * limit. Both build the new record aside and touch the project last, so a refusal leaves it as it
 * was.
 */
#include "editor/macro_adding.h"

#include "editor/macro_editing.h"
#include "editor/project_caps.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_size.h"

std::string hmi::AddNewMacro(HmiProjectModel& model) {
    // The id is taken on a copy of the counter, written back only once the macro is accepted.
    int counter = model.next_restricted_macro_id;
    const std::optional<int> id = TakeNextId(counter, model.restricted_macros);
    if (!id) return "动作宏编号已达上限，未新增。";
    HmiMacro macro = NewMacro(*id);
    if (const std::string refusal = ProjectFileGrowthRefusal(model, RecordFileBytesAtMost(macro)); !refusal.empty())
        return "新增后" + refusal + "，将无法保存，未新增动作宏。";
    model.next_restricted_macro_id = counter;
    model.restricted_macros.push_back(std::move(macro));
    return {};
}

std::string hmi::AddMacroStep(const HmiProjectModel& model, HmiMacro& macro) {
    HmiMacro grown = macro;
    grown.steps.push_back(NewMacroStep());
    // The present macro's size is passed too, as the grown copy takes its place.
    const std::string refusal =
        ProjectFileGrowthRefusal(model, RecordFileBytesAtMost(grown), RecordFileBytesAtLeast(macro));
    if (!refusal.empty()) return "增加后" + refusal + "，将无法保存，未增加步骤。";
    macro = std::move(grown);
    return {};
}
