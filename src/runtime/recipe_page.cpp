/*
 * Draws the recipe window and carries out its actions on the project's recipes. The widgets edit
 * the model's records directly while they are drawn, and `changed` collects the edits so that the
 * project is marked once at the end of the frame. Adding, file exchange, binding and downloading
 * are handed to their own functions, whose texts meet in state.recipe_status; the selection is
 * shared through state.selected_recipe_id. A recipe pointer is good only until the list grows or
 * shrinks, so it is looked up again or dropped after such steps.
 */
#include "runtime/recipe_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "comm/steady_time.h"
#include "model/logging/hmi_logger.h"
#include "model/records/enumerations.h"
#include "model/records/recipe_records.h"
#include "runtime/recipe_adding.h"
#include "runtime/recipe_download.h"
#include "runtime/recipe_exchange_file.h"
#include "runtime/recipe_transfer.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace hmi {
namespace {

// Indexed by a row's type value, so the order has to follow the numbering of the value types, and
// the clamp where it is used has to follow the length.
constexpr const char* kTypeNames[] = {"BOOL", "Int16", "UInt16", "Int32", "UInt32", "Float32"};

HmiRecipe* FindListedRecipe(RecordList<HmiRecipe>& recipes, int id) {
    return recipes.FindIf([id](const HmiRecipe& recipe) { return recipe.id == id; });
}

}  // namespace

// Takes the tags' present values as setpoints, all or none: the work is done on a copy, and the
// first row without a usable value ends it. The reason goes to the recipe status, where a sampling
// or range failure takes precedence over the validation text.
bool FillRecipeFromCurrentValues(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiRecipe& recipe) {
    const RecordList<HmiTag>& tags = model.tags;
    HmiRecipe copy = recipe;
    std::string validation;
    const bool valid = ValidateRecipeTransfer(model, host.RecipeVisionLink(), copy, validation);
    const std::int64_t now = SteadyNowNs();
    std::string failure;
    for (HmiRecipeItem& item : copy.items) {
        const auto tag = std::find_if(tags.begin(), tags.end(), [&](const HmiTag& t) { return t.id == item.tag; });
        // A missing tag is given the end iterator, so its id is not read through an invalid
        // iterator; the condition below tests for the missing tag first for the same reason.
        const auto sampled = tag == tags.end() ? state.tag_sample_times.end() : state.tag_sample_times.find(tag->id);
        // Each tag must be valid. A device tag also needs communication on and a sample no older
        // than 2000000000 ns, that is 2 seconds; a sample exactly that old still passes. Other
        // sources are not tested for age.
        if (tag == tags.end() || !tag->valid ||
            (tag->source == kHmiSourceDevice && (!state.communication_on || sampled == state.tag_sample_times.end() ||
                                                 now - sampled->second > 2000000000))) {
            failure = "变量没有2秒内的有效采样";
            break;
        }
        item.value = tag->value;
        // Tested after the value is set, because validity depends on the new setpoint together
        // with the row's limits and conversion.
        if (!item.IsValid()) {
            failure = "当前值超出配方范围";
            break;
        }
    }
    if (!failure.empty() || !valid) {
        state.recipe_status = failure.empty() ? validation : failure;
        return false;
    }
    recipe = std::move(copy);
    state.recipe_status = "已复制当前采样值到配方；请保存工程";
    return true;
}

// Runs in three parts: the transfer's state is followed even while the window is hidden, then the
// status and the download report are drawn, and last come the controls that change recipes, which
// are disabled as a group.
void DrawRecipes(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, bool editing, bool& modified) {
    RecordList<HmiRecipe>& recipes = model.recipes;
    const RecordList<HmiTag>& tags = model.tags;
    // This and the next line stand before the visibility test, so entering edit mode stops a
    // download, and its closing text reaches the status, even with the window closed.
    if (editing) state.recipe_transfer.StopTransfer();
    if (state.recipe_transfer.state == HmiRecipeTransfer::kStopped) state.recipe_status = state.recipe_transfer.detail;
    if (!state.show_recipes) return;
    // Zero means that no recipe is selected; the first one is then taken.
    if (state.selected_recipe_id == 0 && !recipes.empty()) state.selected_recipe_id = recipes.front().id;
    ImGui::SetNextWindowSize(ImVec2(980, 650), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(1.0f);
    // ImGui wants End() even when Begin() returns false for a collapsed window, so the early
    // return calls it too.
    if (!ImGui::Begin("配方管理", &state.show_recipes)) {
        ImGui::End();
        return;
    }
    bool changed = false;
    WrappedText(
        "配方随工程保存；修改不自动写入设备。下发逐项应答并读回核对，非原子操作。请停机调参；"
        "PLC需握手后才启用整组工艺参数。");
    WrappedText(
        "设定值与上下限使用工程单位，PLC原始值=(设定值−偏移)/倍率。整数寄存器不允许隐式取整；"
        "修改倍率后须重新绑定配方参数。");
    // Kept outside the disabled group further down, which is greyed out during a transfer;
    // otherwise the stop button could not be pressed when it is needed.
    if (state.recipe_transfer.IsBusy()) {
        if (ImGui::Button("停止后续下发")) {
            state.recipe_transfer.StopTransfer();
            state.recipe_status = state.recipe_transfer.detail;
        }
        ImGui::SameLine();
        ImGui::Text("%zu / %zu · %s", static_cast<std::size_t>(state.recipe_transfer.index),
                    state.recipe_transfer.recipe.items.size(), state.recipe_transfer.detail.c_str());
    }
    if (!state.recipe_status.empty()) WrappedText(state.recipe_status);

    // Depends on the rows and not on a running transfer, so the report stays readable after the
    // download has ended.
    if (!state.recipe_transfer.rows.empty()) {
        ImGui::Separator();
        ImGui::TextUnformatted("本次下发明细");
        WrappedText(
            "读回一致只代表该参数核对通过；未确认项可能已写入。停止或失败不自动回滚，也不自动重试。"
            "新一次下发替换此明细，工程不保存执行进度。");
        const ImGuiTableFlags flags =
            ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable | ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg;
        if (ImGui::BeginTable("recipe_transfer_report", 5, flags, ImVec2(0, 150))) {
            for (const char* column : {"序号", "变量编号", "目标值", "最近读回", "结果"})
                ImGui::TableSetupColumn(column);
            ImGui::TableHeadersRow();
            for (std::size_t i = 0; i < state.recipe_transfer.rows.size(); ++i) {
                const HmiRecipeTransferRow& row = state.recipe_transfer.rows[i];
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::Text("%d", static_cast<int>(i + 1));
                ImGui::TableNextColumn();
                ImGui::Text("#%d", row.tag_id);
                ImGui::TableNextColumn();
                ImGui::Text("%.9g", row.expected);
                ImGui::TableNextColumn();
                // Without a valid readback a dash is shown, so that a leftover number is not taken
                // for a value read from the device.
                if (row.readback_valid)
                    ImGui::Text("%.9g", row.readback);
                else
                    ImGui::TextUnformatted("--");
                ImGui::TableNextColumn();
                if (row.outcome == HmiRecipeTransferRow::kUnconfirmed)
                    TextColoredReadable(ImVec4(1.0f, 0.6f, 0.2f, 1.0f), "%s", RecipeOutcomeText(row.outcome));
                else
                    ImGui::TextUnformatted(RecipeOutcomeText(row.outcome));
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("命令编号 %llu；不代表物理设备动作反馈",
                                      static_cast<unsigned long long>(row.command_id));
            }
            ImGui::EndTable();
        }
    }

    // Disables the controls from here to the matching EndDisabled near the end while a transfer
    // runs or the engineer role is missing. No path in between may return early, or the Begin and
    // End calls would no longer pair.
    ImGui::BeginDisabled(state.recipe_transfer.IsBusy() || !state.access_session.HasRole(kHmiRoleEngineer));
    if (ImGui::Button("新增")) {
        // The result is empty on success, so it clears the status line as well as telling whether
        // the project changed.
        state.recipe_status = AddNewRecipe(model, state.selected_recipe_id);
        changed |= state.recipe_status.empty();
    }
    ImGui::SameLine();
    if (ImGui::Button("导入…")) {
        const std::filesystem::path source = host.ChooseRecipeFile(false);
        std::vector<HmiRecipe> imported;
        // An empty path means that no file was chosen; status and recipes then stay as they are.
        if (!source.empty()) {
            state.recipe_status = ReadRecipeFile(source, imported);
            // An empty status carries the success from step to step: appending runs only after a
            // clean read, and the closing message only after a clean append.
            if (state.recipe_status.empty())
                state.recipe_status = AppendImportedRecipes(model, std::move(imported), state.selected_recipe_id);
            if (state.recipe_status.empty()) {
                state.recipe_status = "已导入，未下发；请核对变量绑定并保存工程";
                changed = true;
            }
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("导出…")) {
        const std::filesystem::path target = host.ChooseRecipeFile(true);
        if (!target.empty()) {
            state.recipe_status = ExportRecipeFile(target, recipes);
            if (state.recipe_status.empty()) state.recipe_status = "配方已导出";
        }
    }

    // Looked up only after the add and import buttons, since appending to the list can move the
    // records and leave an earlier pointer dangling.
    HmiRecipe* recipe = FindListedRecipe(recipes, state.selected_recipe_id);
    if (LiteralBeginCombo("选择配方", recipe ? recipe->name : "请选择")) {
        // Entries carry their id beside the name, so recipes with equal names remain separate
        // choices.
        for (const HmiRecipe& entry : recipes)
            if (LiteralSelectable({entry.name, entry.id}, false)) state.selected_recipe_id = entry.id;
        ImGui::EndCombo();
        // The choice may just have changed, and the rest of the frame must draw the newly selected
        // recipe.
        recipe = FindListedRecipe(recipes, state.selected_recipe_id);
    }
    bool copied = false;
    if (recipe != nullptr) {
        // Each recipe's fields are items of their own, so one recipe's undo history never reaches another.
        ImGui::PushID(recipe->id);
        changed |= InputString("名称", recipe->name, StringInput{.max_bytes = kMaxRecipeNameBytes});
        changed |= InputString("说明", recipe->description, StringInput{.max_bytes = kMaxRecipeDescriptionBytes});
        ImGui::PopID();
        if (ImGui::Button("复制")) {
            state.recipe_status = AddRecipeCopy(model, recipe->id, state.selected_recipe_id);
            copied = state.recipe_status.empty();
            changed |= copied;
        }
        // The list may have grown under the recipe: it is drawn again next frame.
        if (copied) {
            recipe = nullptr;
        } else {
            ImGui::SameLine();
            if (ImGui::Button("删除")) ImGui::OpenPopup("删除配方确认");
        }
        if (ImGui::BeginPopupModal("删除配方确认", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::TextUnformatted("删除当前配方？保存工程后该定义将被移除，不改变设备当前值。");
            if (ImGui::Button("确认删除")) {
                recipes.EraseIf([&](const HmiRecipe& r) { return r.id == state.selected_recipe_id; });
                // Zero lets the next frame select the first remaining recipe. The pointer is
                // cleared along with it, because the record it pointed to is gone and the parts
                // below test it.
                state.selected_recipe_id = 0;
                recipe = nullptr;
                changed = true;
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            if (ImGui::Button("取消")) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    }
    if (recipe != nullptr && !copied) {
        // Rows are added before the table is drawn, so the references taken in the loop are not
        // invalidated by the vector growing.
        if (ImGui::Button("添加参数")) {
            const std::string refusal = AddRecipeItem(model, recipe->id);
            if (refusal.empty())
                changed = true;
            else
                state.recipe_status = refusal;
        }
        ImGui::SameLine();
        if (ImGui::Button("读取当前值")) changed |= FillRecipeFromCurrentValues(model, state, host, *recipe);
        const ImGuiTableFlags flags =
            ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable | ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg;
        // Remembers the row to remove until the table is finished; erasing inside the loop would
        // shift the rows while `item` still refers to one of them.
        int removed = -1;
        if (ImGui::BeginTable("recipe_fields", 6, flags, ImVec2(0, 240))) {
            for (const char* column : {"变量 / 类型", "设定值", "下限", "上限", "单位", "操作"})
                ImGui::TableSetupColumn(column);
            ImGui::TableHeadersRow();
            for (std::size_t i = 0; i < recipe->items.size(); ++i) {
                HmiRecipeItem& item = recipe->items[i];
                // Recipe id and row index together form the widget identity, so the same row of
                // another recipe does not inherit an edit in progress.
                ImGui::PushID(recipe->id);
                ImGui::PushID(static_cast<int>(i));
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                // A row whose tag no longer exists gets the end iterator and shows the prompt to
                // choose one.
                const auto bound =
                    std::find_if(tags.begin(), tags.end(), [&](const HmiTag& t) { return t.id == item.tag; });
                if (LiteralBeginCombo("##tag", bound != tags.end() ? bound->name : "选择变量")) {
                    for (const HmiTag& tag : tags) {
                        // Offers only tags that a recipe can write: read-only ones, vision results
                        // and source values above kHmiSourceDevice are skipped.
                        if (!tag.writable || tag.source == kHmiSourceVisionResult || tag.source > kHmiSourceDevice)
                            continue;
                        if (!LiteralSelectable({tag.name + " / " + tag.address, tag.id}, false)) continue;
                        // Binding works on a copy because BindRecipeItem overwrites fields before
                        // its last checks; a refused choice thus leaves the row as it was.
                        HmiRecipeItem copy = item;
                        if (BindRecipeItem(model, state, copy, tag.id)) {
                            item = copy;
                            changed = true;
                        } else if (state.recipe_status.empty() || state.recipe_status.rfind("变量绑定超过", 0) != 0) {
                            // The rfind test asks whether the status starts with the too-long
                            // refusal, which BindRecipeItem has already placed there and which is
                            // more precise than this text. The prefix has to stay in step with
                            // kRecipeBindingTooLong.
                            state.recipe_status = "变量换算无效；BOOL不支持倍率/偏移";
                        }
                    }
                    ImGui::EndCombo();
                }
                // A type outside 0 to 5 is clamped to the nearest name, so the lookup stays inside
                // the table.
                ImGui::TextUnformatted(kTypeNames[std::clamp(item.type, 0, 5)]);
                // Only converted rows show the raw value. With scale 0.1 and offset 0, a setpoint
                // of 12.3 stands for raw 123, by the formula given at the top of the window.
                if (item.scale != 1.0 || item.offset != 0.0) {
                    ImGui::TextDisabled("×%.6g %+.6g", item.scale, item.offset);
                    double raw = 0;
                    if (item.ToRaw(raw))
                        ImGui::TextDisabled("PLC: %.9g", raw);
                    else
                        TextColoredReadable(ImVec4(1.0f, 0.5f, 0.2f, 1.0f), "数值不可准确写入");
                }
                for (double* field : {&item.value, &item.min, &item.max}) {
                    ImGui::TableNextColumn();
                    // The three inputs share one label, so the address of the field tells them
                    // apart.
                    ImGui::PushID(field);
                    changed |= ImGui::InputDouble("##value", field, 0, 0, "%.9g");
                    ImGui::PopID();
                }
                ImGui::TableNextColumn();
                changed |= InputString("##unit", item.unit, StringInput{.max_bytes = kMaxRecipeUnitBytes});
                ImGui::TableNextColumn();
                if (ImGui::SmallButton("移除")) removed = static_cast<int>(i);
                ImGui::PopID();
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        if (removed >= 0) {
            recipe->items.erase(recipe->items.begin() + removed);
            changed = true;
        }
        std::string message;
        // Checked each frame after the edits above, so the message and the download button follow
        // what was just typed.
        const bool valid = ValidateRecipeTransfer(model, host.RecipeVisionLink(), *recipe, message);
        if (!valid) ImGui::TextColored(ReadableColor(ImVec4(1.0f, 0.5f, 0.2f, 1.0f)), "%s", message.c_str());
        // Holds the conditions shared by the opening button and the confirmation; the button also
        // tests for offline preview, which StartRecipeTransfer tests again.
        const bool blocked = editing || !state.communication_on || !valid || !state.pending_writes.empty();
        ImGui::BeginDisabled(blocked || state.offline_preview);
        if (ImGui::Button("下发配方…")) ImGui::OpenPopup("配方下发确认");
        ImGui::EndDisabled();
        if (ImGui::BeginPopupModal("配方下发确认", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            // The temporary string lives until the end of this call, so its c_str() is valid while
            // the text is formatted.
            ImGui::Text("将向设备写入配方 %s 的 %zu 项参数。", ShownForDrawing(recipe->name).c_str(),
                        recipe->items.size());
            WrappedText(
                "请先确认设备处于允许调参状态。部分失败不会自动回滚，取消后已发出的命令也可能执行。"
                "单项读回一致不代表整套工艺已启用。");
            // Conditions can change while the dialog is open, so they are applied again to the
            // confirm button, and StartRecipeTransfer repeats its own checks on the click.
            ImGui::BeginDisabled(blocked);
            if (ImGui::Button("确认下发")) {
                // The status line itself serves as the message, so after a refusal the log
                // receives the text the user sees.
                if (!StartRecipeTransfer(model, state, host, editing, recipe->id, state.recipe_status))
                    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Recipe", state.recipe_status);
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndDisabled();
            ImGui::SameLine();
            if (ImGui::Button("取消")) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    }
    ImGui::EndDisabled();
    ImGui::End();
    // However many edits a frame brings, the recipes are marked once and one log line is written.
    // The flag is only set here, not cleared, so an earlier change reported by the caller
    // survives.
    if (changed) {
        modified = true;
        model.MarkChanged(MaskOf(RecordCollection::Recipes));
        HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Recipe", "definition_changed (not saved, not sent)");
    }
}

}  // namespace hmi
