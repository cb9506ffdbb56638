/*
 * Draws the alarm rule editor: the adding options, CSV exchange, filters and one collapsible entry
 * per listed rule, edited in place. In each frame, adding and importing run first, then
 * ListAlarmRules turns the filters into positions in `model.alarms`, and the entries are drawn
 * from these. Nothing may add or remove rules while the positions are in use, so a deletion is
 * only noted in the loop and done after it. Edits are reported through `modified`; filters,
 * options and messages live in EditorState.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include <imgui.h>

#include "editor/alarm_rule_adding.h"
#include "editor/alarm_rule_list.h"
#include "editor/alarm_rule_window.h"
#include "editor/alarm_rules_csv_file.h"
#include "editor/editor_state.h"
#include "editor/editor_windows_host.h"
#include "editor/label_combo.h"
#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "window/floating_window_size.h"
#include "window/literal_label.h"
#include "window/separator_text.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace {

// Indexed by the rule's severity, 0 to 3.
constexpr const char* kSeverityNames[] = {"提示", "警告", "故障", "紧急"};
constexpr const char* kStateFilters[] = {"全部", "已启用", "已停用"};
// The same names behind a leading "all", so index k stands for severity k-1, as ListAlarmRules
// expects.
constexpr const char* kSeverityFilters[] = {"全部", "提示", "警告", "故障", "紧急"};
// The order has to match the `sort_mode` values that ListAlarmRules tests.
constexpr const char* kSortModes[] = {"编号", "分组", "变量地址", "内容"};
constexpr const char* kAddressKinds[] = {"位 / BIT", "字 / 数值"};
constexpr const char* kTriggerStates[] = {"0 / OFF", " 1 / ON"};
constexpr const char* kCompareOperators[] = {">=", "<=", "=", "<>"};
constexpr const char* kCompareSources[] = {"常量", "变量地址"};
// Runs parallel to kAlarmEventActions: the combo's index 1 stores 7 and index 3 stores 10. An
// action added to one table needs its entry at the same place in the other.
constexpr int kEventActionCodes[] = {0, 7, 8, 10};
// The longest group and content of a rule the project file takes.
constexpr std::size_t kMaxAlarmGroupBytes = 96;
constexpr std::size_t kMaxAlarmContentBytes = 1024;
constexpr const char* kAlarmEventActions[] = {"无", "启动视觉流程", "停止视觉流程", "切换界面语言"};
constexpr const char* kLanguages[] = {"中文", "English"};
constexpr const char* kRoles[] = {"操作员", "工程师", "管理员"};
const ImVec4 kWarningColor(1.0f, 0.5f, 0.2f, 1.0f);

void HintText(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    WrappedText(text);
    ImGui::PopStyleColor();
}

// Looks at the item submitted last, so it has to be called directly after the control it explains.
void Tooltip(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// Continues the line when an item of the width still fits in the window, else starts a new one:
// the filter bar wraps instead of hiding its last controls in a narrow window.
void SameLineIfFits(float width) {
    // The item's edge is in screen coordinates and the content region is relative to the window,
    // which is why the window position is added below. An item ending at 400 with spacing 8 and a
    // width of 145 needs 553.
    const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width;
    if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
}

// The result points into the vector and holds only until tags are added or removed.
const HmiTag* FindTagIn(const std::vector<HmiTag>& tags, int id) {
    const auto found = std::find_if(tags.begin(), tags.end(), [id](const HmiTag& tag) { return tag.id == id; });
    return found == tags.end() ? nullptr : &*found;
}

// A combo over the tags of one kind: BOOL tags, or every other value type.
bool TagKindCombo(const char* label, const char* entry_id, const std::vector<HmiTag>& tags, bool bool_tags, int& tag_id,
                  const char* empty_text) {
    const HmiTag* bound = FindTagIn(tags, tag_id);
    const bool any = std::any_of(tags.begin(), tags.end(),
                                 [&](const HmiTag& tag) { return (tag.value_type == kHmiValueBool) == bool_tags; });
    // With no tag of this kind the combo is drawn disabled, with a text telling the user what to
    // create first.
    if (!any) {
        ImGui::BeginDisabled();
        if (ImGui::BeginCombo(label, empty_text)) ImGui::EndCombo();
        ImGui::EndDisabled();
        return false;
    }
    bool changed = false;
    // The bound tag's address is shown even when the tag is of the other kind and so missing from
    // the list.
    if (LiteralBeginCombo(label, bound != nullptr ? bound->address : "未选择")) {
        for (const HmiTag& tag : tags) {
            if ((tag.value_type == kHmiValueBool) != bool_tags) continue;
            // Two id levels, the caller's entry id and the tag's id, identify an entry, so tags
            // with equal labels stay apart.
            ImGui::PushID(entry_id);
            ImGui::PushID(tag.id);
            // Choosing the bound tag again does not count as a change.
            if (LiteralSelectable(tag.address + " · " + tag.name, tag.id == tag_id) && tag.id != tag_id) {
                tag_id = tag.id;
                changed = true;
            }
            ImGui::PopID();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

bool EventBindingRows(HmiMacroStep& binding) {
    bool changed = false;
    const auto code = std::find(std::begin(kEventActionCodes), std::end(kEventActionCodes), binding.action);
    // A stored code outside the table is shown as index 0, but the binding keeps it until the user
    // picks an action.
    int action = code == std::end(kEventActionCodes) ? 0 : static_cast<int>(code - std::begin(kEventActionCodes));
    if (LabelCombo("动作", action, kAlarmEventActions)) {
        binding.action = kEventActionCodes[action];
        changed = true;
    }
    // The language row belongs to action code 10 alone. The clamp affects only what is shown: a
    // stored value of 5 appears as index 1 and is not rewritten by drawing.
    if (kEventActionCodes[action] == 10) {
        int language = std::clamp(static_cast<int>(binding.value), 0, 1);
        if (LabelCombo("语言", language, kLanguages)) {
            binding.value = language;
            changed = true;
        }
    }
    // Roles are stored as 1 to 3 and shown as 0 to 2, so role 2 is index 1 and is written back as
    // index plus one.
    int role = std::clamp(binding.required_role, 1, 3) - 1;
    if (LabelCombo("最低角色", role, kRoles)) {
        binding.required_role = role + 1;
        changed = true;
    }
    HintText("只在报警状态发生或恢复的瞬间执行；通信/质量变化不会触发。");
    return changed;
}

// The fields of one open entry; true when the rule changed. `remove` is set by "删除报警".
bool DrawRuleEntry(HmiAlarmRule& rule, const std::vector<HmiTag>& tags, bool& remove) {
    bool changed = false;
    // The checkbox stands left of nothing else, and each control below adds its result with `|=`,
    // so an earlier change never hides a later row.
    changed |= ImGui::Checkbox("启用规则", &rule.enabled);
    ImGui::SameLine();
    ImGui::TextDisabled("停用后不读取、不判断、不产生新报警；历史记录保留。");

    // Edited in a copy so that an emptied field can be replaced by the default group name before
    // it reaches the rule.
    std::string group = rule.group;
    if (InputString("分组", group, StringInput{.max_bytes = kMaxAlarmGroupBytes})) {
        rule.group = group.empty() ? "默认" : group;
        changed = true;
    }
    changed |= LabelCombo("报警等级", rule.severity, kSeverityNames);

    // A rule whose watched tag does not match its kind is shown as it is and never corrected by
    // being drawn: the engineer decides.
    const HmiTag* bound = FindTagIn(tags, rule.tag_id);
    if (bound != nullptr && (bound->value_type == kHmiValueBool) != rule.bit_alarm)
        TextColoredReadable(kWarningColor, "监视变量的类型与地址类型不符，请重新选择地址类型或变量");

    int kind = rule.bit_alarm ? 0 : 1;
    if (LabelCombo("地址类型", kind, kAddressKinds)) {
        rule.bit_alarm = kind == 0;
        // The old tag has the wrong type for the new kind, so the rule is bound to the first tag
        // of the right type, or to 0 when there is none.
        const auto first = std::find_if(tags.begin(), tags.end(), [&](const HmiTag& tag) {
            return (tag.value_type == kHmiValueBool) == rule.bit_alarm;
        });
        rule.tag_id = first == tags.end() ? 0 : first->id;
        changed = true;
    }
    if (rule.bit_alarm) {
        changed |= TagKindCombo("位地址（BOOL）", "##source", tags, true, rule.tag_id,
                                "还没有 BOOL 位变量，请先在变量管理添加 M/X/Y/S 等位地址。");
        // The bit number is shown for information when it is not zero; no control here changes it.
        if (rule.bit_index != 0) ImGui::TextDisabled("位号 %d（沿用工程中的设置）", rule.bit_index);
        changed |= LabelCombo("触发状态", rule.trigger_value, kTriggerStates);
        HintText("位报警只显示位变量与 ON/OFF 条件。地址递增会建立新的位变量，不会修改原变量。 ");
    } else {
        changed |= TagKindCombo("字地址（数值）", "##source", tags, false, rule.tag_id,
                                "还没有数值变量，请先在变量管理添加 D/HD 等字地址。");
        changed |= LabelCombo("比较条件", rule.compare_operator, kCompareOperators);
        changed |= LabelCombo("比较来源", rule.compare_source, kCompareSources);
        // Source 1 compares with another numeric tag, anything else with the constant. The operand
        // not in use keeps its value, so switching back restores it.
        if (rule.compare_source == 1) {
            changed |=
                TagKindCombo("比较变量", "##compare", tags, false, rule.compare_tag_id, "还没有数值变量可用于比较。");
        } else {
            changed |= ImGui::InputDouble("比较常量", &rule.compare_constant, 0.0, 0.0, "%.6g");
        }
        HintText("字报警仅显示数值比较参数；使用“字阈值自动 +1”可连续建立分级阈值。 ");
    }

    if (InputString("报警内容", rule.content, StringInput{.max_bytes = kMaxAlarmContentBytes})) changed = true;
    float color[4];
    // The packed colour is split into floats for the picker and packed again only after a change,
    // so drawing alone never rewrites it.
    const ImVec4 unpacked = ImGui::ColorConvertU32ToFloat4(rule.content_color);
    color[0] = unpacked.x;
    color[1] = unpacked.y;
    color[2] = unpacked.z;
    color[3] = unpacked.w;
    if (PropertyColor("内容颜色", color)) {
        rule.content_color = ImGui::ColorConvertFloat4ToU32(ImVec4(color[0], color[1], color[2], color[3]));
        changed = true;
    }
    Tooltip("此颜色只作用于报警表的“内容”列；新增报警默认继承上一条。默认是深色。 ");

    if (ImGui::CollapsingHeader("报警发生 / 恢复事件")) {
        // Both event sections draw the same labels through EventBindingRows; without separate id
        // scopes their combos would collide.
        ImGui::PushID("raised");
        SeparatorText("报警发生");
        changed |= EventBindingRows(rule.on_raised);
        ImGui::PopID();
        ImGui::PushID("recovered");
        SeparatorText("报警恢复");
        changed |= EventBindingRows(rule.on_recovered);
        ImGui::PopID();
    }
    ImGui::Text("变量: %s  最后时间: %s  次数: %d", bound != nullptr ? ShownForDrawing(bound->name).c_str() : "未配置",
                rule.last_time.empty() ? "--" : rule.last_time.c_str(), rule.count);
    // Only sets a flag: the caller is still iterating over positions that a removal would shift.
    if (ImGui::Button("删除报警")) remove = true;
    return changed;
}

// The header text of an entry, rebuilt in each frame from the current fields. A severity outside 0
// to 3 is shown as the nearest name, so 7 reads as the last one.
std::string EntryLabel(const HmiAlarmRule& rule) {
    std::string label(1, '#');
    label += std::to_string(rule.id);
    label += " · " + rule.group + " · [" + kSeverityNames[std::clamp(rule.severity, 0, 3)] + "] · ";
    label += rule.content.empty() ? std::string("未填写报警内容") : rule.content;
    if (!rule.enabled) label += "  [已停用]";
    return label;
}

}  // namespace

void hmi::DrawAlarmRules(HmiProjectModel& model, EditorState& editor, EditorWindowsHost& host, bool& modified) {
    if (!editor.show_alarm_rules) return;
    ImGui::SetNextWindowSize(FloatingWindowSize(ImVec2(900.0f, 700.0f)), ImGuiCond_FirstUseEver);
    // End is needed even when Begin reports that there is nothing to draw.
    if (!ImGui::Begin("报警配置", &editor.show_alarm_rules)) {
        ImGui::End();
        return;
    }
    // Runs before the rules are listed, so a new rule can appear in this same frame and no
    // position becomes stale.
    if (ImGui::Button("新增报警")) AddAlarmRule(model, editor, host, modified);
    ImGui::SameLine();
    ImGui::Checkbox("继承上一条", &editor.alarm_inherit_previous);
    Tooltip("默认复制上一条的分组、等级、地址类型、监视地址、条件和事件；发生次数与当前状态不会复制。");
    ImGui::SameLine();
    ImGui::Checkbox("位地址自动 +1", &editor.alarm_bit_address_increment);
    Tooltip("仅位变量有效。新增时会复制监视变量并把地址末尾数字加1，例如 M7000 → M7001；不会写PLC。");
    ImGui::SameLine();
    ImGui::Checkbox("字阈值自动 +1", &editor.alarm_threshold_increment);
    Tooltip("仅字/数值报警使用常量比较时有效。新增后将比较常量按步长递增；不会改变比较变量模式。");
    if (editor.alarm_threshold_increment) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(85.0f);
        // A step that is not finite is replaced by 1 at once, before it can be used for adding a
        // rule.
        if (ImGui::InputDouble("步长", &editor.alarm_threshold_step, 0.0, 0.0, "%.6g") &&
            !std::isfinite(editor.alarm_threshold_step))
            editor.alarm_threshold_step = 1.0;
    }

    if (ImGui::Button("导出规则CSV…")) {
        const std::filesystem::path path = host.ChooseAlarmCsv(true);
        // An empty path means no file was chosen, and the last message stays.
        if (!path.empty()) {
            std::string error;
            editor.alarm_editor_message = ExportAlarmRulesCsv(model, path, error)
                                              ? "报警规则已导出：可在表格中编辑后再导入；该操作没有连接设备。"
                                              : error;
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("导入规则CSV…")) {
        const std::filesystem::path path = host.ChooseAlarmCsv(false);
        if (!path.empty()) {
            // The import is an undo step of its own; a refused one leaves none.
            model.CommitEdit();
            model.BeginEdit();
            int imported = 0;
            std::string error;
            if (ImportAlarmRulesCsv(model, host, path, editor.alarm_import_overwrite, imported, error)) {
                // Closes the import's step and opens another edit at once, so later changes are
                // not counted as part of the import. After a refusal the edit begun above simply
                // stays open.
                model.CommitEdit();
                model.BeginEdit();
                modified = true;
                editor.alarm_editor_message = "已导入 " + std::to_string(imported) + " 条报警规则；请保存工程。";
            } else {
                editor.alarm_editor_message = error;
            }
        }
    }
    ImGui::SameLine();
    ImGui::Checkbox("同编号覆盖", &editor.alarm_import_overwrite);
    Tooltip("默认不覆盖已有规则。勾选后只更新同编号的配置，保留其发生次数与最后时间。");
    ImGui::TextDisabled("报警自动动作只允许启动/停止视觉或切换语言，不会自动写 PLC。");
    if (!editor.alarm_editor_message.empty()) WrappedText(editor.alarm_editor_message);

    ImGui::SetNextItemWidth(255.0f);
    InputString("##alarm_editor_search", editor.alarm_filter_text,
                {.max_bytes = kMaxUnsavedTextBytes, .hint = "搜索编号、分组、内容、变量或地址"});
    // Collected anew in each frame, after adding and importing, because either may have changed
    // the groups.
    const std::vector<std::string> groups = hmi::AlarmRuleGroups(model.alarms);
    // Index 0 means all groups and k means `groups[k - 1]`. With three groups 0 to 3 are valid, so
    // the clamp keeps the lookups below in range after groups have disappeared.
    editor.alarm_filter_group = std::clamp(editor.alarm_filter_group, 0, static_cast<int>(groups.size()));
    // Width for a combo's label, measured on one of the two-character labels and added to each
    // combo's own width when testing whether it fits.
    const float label_room = ImGui::CalcTextSize("等级").x + ImGui::GetStyle().ItemInnerSpacing.x;
    SameLineIfFits(145.0f + label_room);
    ImGui::SetNextItemWidth(145.0f);
    if (LiteralBeginCombo("分组",
                          editor.alarm_filter_group == 0 ? "全部分组" : groups[editor.alarm_filter_group - 1])) {
        if (ImGui::Selectable("全部分组", editor.alarm_filter_group == 0)) editor.alarm_filter_group = 0;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (LiteralSelectable(groups[i], editor.alarm_filter_group == static_cast<int>(i) + 1))
                editor.alarm_filter_group = static_cast<int>(i) + 1;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    SameLineIfFits(105.0f + label_room);
    LabelCombo("状态", editor.alarm_filter_state, kStateFilters, 105.0f);
    SameLineIfFits(105.0f + label_room);
    LabelCombo("等级", editor.alarm_filter_severity, kSeverityFilters, 105.0f);
    SameLineIfFits(115.0f + label_room);
    LabelCombo("排序", editor.alarm_sort_mode, kSortModes, 115.0f);
    SameLineIfFits(ImGui::CalcTextSize("清除筛选 展开结果 收起结果").x + 40.0f);
    // Clears the filters only; the sort order stays.
    if (ImGui::SmallButton("清除筛选")) {
        editor.alarm_filter_text.clear();
        editor.alarm_filter_group = 0;
        editor.alarm_filter_state = 0;
        editor.alarm_filter_severity = 0;
    }
    ImGui::SameLine();
    // The request is a number consumed by the list below: 1 opens and 2 closes the listed entries,
    // 0 leaves them alone.
    if (ImGui::SmallButton("展开结果")) editor.alarm_expand_request = 1;
    ImGui::SameLine();
    if (ImGui::SmallButton("收起结果")) editor.alarm_expand_request = 2;
    ImGui::Separator();

    AlarmRuleListFilter filter;
    filter.search = editor.alarm_filter_text;
    filter.group = editor.alarm_filter_group == 0 ? std::string() : groups[editor.alarm_filter_group - 1];
    filter.state = editor.alarm_filter_state;
    filter.severity = editor.alarm_filter_severity;
    filter.sort_mode = editor.alarm_sort_mode;
    const std::vector<std::size_t> listed = hmi::ListAlarmRules(model.alarms, model.tags, filter);
    ImGui::Text("显示 %zu / %zu 条报警", listed.size(), model.alarms.size());
    ImGui::SameLine();
    ImGui::TextDisabled("分组与启用状态均随工程保存；停用不删除历史。");
    if (!listed.empty()) {
        const auto set_enabled = [&](bool enabled) {
            // Works on the positions already listed. A rule that no longer passes the state filter
            // is still drawn in this frame and drops out in the next.
            for (const std::size_t at : listed) model.alarms[at].enabled = enabled;
            modified = true;
        };
        if (ImGui::SmallButton("启用筛选结果")) set_enabled(true);
        ImGui::SameLine();
        if (ImGui::SmallButton("停用筛选结果")) set_enabled(false);
        Tooltip("只改变当前搜索/分组/状态筛选到的规则；不删除报警历史。");
    }

    int removed_id = 0;
    bool removing = false;
    ImGui::BeginChild("alarm_rule_list", ImVec2(0.0f, 0.0f), true);
    // Fetched inside the child window, because each ImGui window has its own storage and the
    // entries' open flags belong to this one.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The height assumed for a closed entry: one header line with its spacing.
    const float row_height = ImGui::GetFrameHeightWithSpacing();
    const float visible_top = ImGui::GetScrollY();
    const float visible_bottom = visible_top + ImGui::GetWindowHeight();
    // Closed entries out of sight are only counted: thousands of rules cost one spacer.
    float skipped = 0.0f;
    const auto flush_skipped = [&]() {
        // ImGui adds the item spacing after the spacer, so it is taken off here. Three rows of 24
        // with spacing 4 give 72, a spacer of 68, and the cursor ends at 72 again.
        if (skipped > 0.0f) ImGui::Dummy(ImVec2(1.0f, skipped - ImGui::GetStyle().ItemSpacing.y));
        skipped = 0.0f;
    };
    for (const std::size_t at : listed) {
        HmiAlarmRule& rule = model.alarms[at];
        ImGui::PushID(rule.id);
        // Has to be the id the header below uses for its open flag, computed in the same id scope.
        // This lets the loop know whether an entry is open before drawing it.
        const ImGuiID entry_id = LiteralLabelId({{}, rule.id});
        // Written before the visibility test, so an entry being opened is drawn in this frame
        // instead of being counted as closed.
        if (editor.alarm_expand_request != 0) storage->SetInt(entry_id, editor.alarm_expand_request == 1 ? 1 : 0);
        // The cursor has not moved for the rows counted so far, so their height is added to find
        // where this row belongs.
        const float y = ImGui::GetCursorPosY() + skipped;
        // Only closed entries can be passed over, because the height of an open one is not known
        // before it is drawn. An entry without a stored flag counts as closed.
        if (storage->GetInt(entry_id, 0) == 0 && (y + row_height < visible_top || y > visible_bottom)) {
            skipped += row_height;
            ImGui::PopID();
            continue;
        }
        // The spacer has to come before the header, or the entry would be drawn too high.
        flush_skipped();
        // A disabled rule shows a bullet in place of the arrow.
        const ImGuiTreeNodeFlags flags = rule.enabled ? ImGuiTreeNodeFlags_None : ImGuiTreeNodeFlags_Bullet;
        if (LiteralCollapsingHeader({EntryLabel(rule), rule.id}, flags)) {
            bool remove = false;
            if (DrawRuleEntry(rule, model.tags, remove)) modified = true;
            if (remove) {
                removing = true;
                removed_id = rule.id;
            }
        }
        ImGui::PopID();
    }
    // Rows passed over at the end still need their space, or the scroll range would end at the
    // last drawn entry.
    flush_skipped();
    ImGui::EndChild();
    // A request lasts one frame; otherwise entries could no longer be opened or closed one by one.
    editor.alarm_expand_request = 0;
    if (removing) {
        // Removes by id, after the last use of `listed` and of the references into `model.alarms`.
        model.alarms.EraseIf([removed_id](const HmiAlarmRule& rule) { return rule.id == removed_id; });
        modified = true;
    }
    ImGui::End();
}
