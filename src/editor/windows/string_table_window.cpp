/*
 * Draws the string table window each frame and passes its controls' actions to the model, setting
 * `changed` when the project was altered. The entry being edited lives in text buffers held by the
 * model: picking a row asks the model to edit that entry, the fields write into the buffers, and
 * an edit is then offered back to the model, which may refuse it. The filter, the list and the
 * editor are drawn in that order, so a new filter or selection already counts in the same frame.
 */
#include "editor/windows/string_table_window.h"

#include <algorithm>
#include <cfloat>

#include <imgui.h>

#include "model/project/project_model.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/wrapped_text.h"

namespace {

constexpr const char* kStringTableHelp =
    "1. 新增字符串并填写唯一键、中文与英文。\n2. 在文本、按钮或切换开关的“常用”属性选择字符串。\n3. "
    "已被控件引用的条目不能删除。\n4. 未填写当前语言时仍显示控件原始文字，避免运行页空白。\n5. "
    "所有修改需保存工程后才落盘。";

const HmiLocalizedText* FindEntry(const HmiProjectModel& hmi, int id) {
    const auto entry = std::find_if(hmi.localized_texts.begin(), hmi.localized_texts.end(),
                                    [id](const HmiLocalizedText& text) { return text.id == id; });
    return entry == hmi.localized_texts.end() ? nullptr : &*entry;
}

void DrawFilters(LocalizedListFilter& filter) {
    ImGui::SetNextItemWidth(220.0f);
    InputString("##localized_filter", filter.search,
                {.max_bytes = kMaxUnsavedTextBytes, .hint = "搜索键 / 中文 / English"});
    ImGui::SameLine();
    ImGui::Checkbox("仅已引用", &filter.referenced_only);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(132.0f);
    // The item order must match LocalizedCompleteness, since the chosen index is stored and later
    // cast to it. The literal's own terminator supplies the second zero that ends the list.
    ImGui::Combo("##localized_completeness", &filter.completeness, "全部翻译\0缺少中文\0缺少 English\0缺少任一翻译\0");
    ImGui::Separator();
}

void DrawList(HmiProjectModel& hmi, const LocalizedListFilter& filter) {
    ImGui::BeginChild("localized_list", ImVec2(300.0f, 0.0f), true);
    // The rows own their text and ids, so selecting one inside the loop cannot disturb the
    // iteration.
    const std::vector<LocalizedListRow> rows = FilterLocalizedList(hmi, filter);
    for (const LocalizedListRow& row : rows) {
        if (LiteralSelectable({row.line, row.id}, row.id == hmi.string_table_selected_id))
            hmi.EditLocalizedText(row.id);
    }
    // An empty table and a filter that hides everything get different hints.
    if (hmi.localized_texts.empty()) {
        ImGui::TextDisabled("尚无字符串。新增后可绑定控件。");
    } else if (rows.empty()) {
        ImGui::TextDisabled("没有符合当前筛选的条目。");
    }
    ImGui::EndChild();
}

void DrawEditor(HmiProjectModel& hmi, bool& changed) {
    ImGui::BeginChild("localized_editor", ImVec2(0.0f, 0.0f), true);
    const HmiLocalizedText* entry = FindEntry(hmi, hmi.string_table_selected_id);
    if (entry == nullptr) {
        ImGui::TextDisabled("选择或新增一条字符串后编辑。");
        ImGui::EndChild();
        return;
    }
    // The id is copied because the calls below can alter or remove the entry the pointer refers
    // to.
    const int id = entry->id;
    const int references = hmi.CountLocalizedTextReferences(id);
    ImGui::Text("编号 #%d · 被 %d 个控件使用", id, references);
    if (references > 0 && ImGui::TreeNodeEx("引用控件", ImGuiTreeNodeFlags_DefaultOpen)) {
        for (const LocalizedTextReference& reference : FindLocalizedTextReferences(hmi, id)) {
            // The temporary string lives until the call ends, long enough for its c_str().
            ImGui::BulletText("#%d  %s · %s", reference.widget_id, ShownForDrawing(reference.widget_name).c_str(),
                              reference.field);
        }
        ImGui::TreePop();
    }

    // The buffers are shared by every entry: the entry's id keeps each one's fields and their undo
    // history apart.
    ImGui::PushID(id);
    bool edited =
        InputString("唯一键", hmi.string_table_key, StringInput{.max_bytes = HmiProjectModel::kMaxLocalizedKeyBytes});
    ImGui::TextDisabled("例：main.start；只用于工程内引用，不能为空且不可重复。");
    ImGui::TextUnformatted("中文");
    // A width of -FLT_MIN stretches the box to the right edge. text_box keeps its address, so box
    // must live through both multiline fields.
    const ImVec2 box(-FLT_MIN, 120.0f);
    const StringInput text_box{.max_bytes = HmiProjectModel::kMaxLocalizedTextBytes, .multiline_size = &box};
    // The |= form always evaluates the call; || would skip drawing this field once the key had
    // changed.
    edited |= InputString("##localized_chinese", hmi.string_table_chinese, text_box);
    ImGui::TextUnformatted("English");
    edited |= InputString("##localized_english", hmi.string_table_english, text_box);
    ImGui::PopID();
    if (edited) ApplyStringTableEdit(hmi, changed);

    ImGui::BeginDisabled(references > 0);
    if (ImGui::Button("删除当前条目")) DeleteStringTableEntry(hmi, changed);
    ImGui::EndDisabled();
    if (references > 0) ImGui::TextDisabled("已被控件引用，先解除绑定后才能删除。");
    if (!hmi.string_table_error.empty()) {
        ImGui::TextColored(ImVec4(1.0f, 0.38f, 0.25f, 1.0f), "%s", hmi.string_table_error.c_str());
    }
    ImGui::EndChild();
}

}  // namespace

LocalizedListFilter& StringTableFilter() {
    static LocalizedListFilter filter;
    return filter;
}

void SetRuntimeLanguage(HmiProjectModel& hmi, int language, bool& changed) {
    hmi.runtime_language = std::clamp(language, 0, 1);
    changed = true;
}

void AddStringTableEntry(HmiProjectModel& hmi, bool& changed) {
    // An id of 0 means nothing was added.
    if (hmi.AddLocalizedText() != 0) changed = true;
}

void ApplyStringTableEdit(HmiProjectModel& hmi, bool& changed) {
    if (hmi.StoreLocalizedTextEdit()) changed = true;
}

void DeleteStringTableEntry(HmiProjectModel& hmi, bool& changed) {
    if (hmi.RemoveLocalizedText(hmi.string_table_selected_id)) changed = true;
}

void hmi::DrawStringTable(HmiProjectModel& model, bool& changed) {
    if (!model.string_table_open) return;
    ImGui::SetNextWindowSize(ImVec2(840.0f, 600.0f), ImGuiCond_Appearing);
    // ImGui needs End even when Begin reports a collapsed or hidden window.
    if (!ImGui::Begin("字符串表", &model.string_table_open)) {
        ImGui::End();
        return;
    }
    WrappedText(
        "工程字符串统一管理。控件可绑定一条字符串；运行语言选择仅影响显示，不会改写 PLC、视觉数据或控件原始文字。");
    // The combo works on a copy, so the model's language changes only through SetRuntimeLanguage.
    int language = model.runtime_language;
    ImGui::SetNextItemWidth(160.0f);
    if (ImGui::Combo("运行显示语言", &language, "中文\0English\0")) SetRuntimeLanguage(model, language, changed);
    ImGui::SameLine();
    if (ImGui::SmallButton("?")) ImGui::OpenPopup("字符串表帮助");
    if (ImGui::BeginPopup("字符串表帮助")) {
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
        WrappedText(kStringTableHelp);
        ImGui::PopTextWrapPos();
        ImGui::EndPopup();
    }
    // Has the model load the selected entry when the flag was cleared on opening; this must come
    // before DrawEditor shows the buffers.
    if (!model.string_table_loaded) model.EditLocalizedText(model.string_table_selected_id);

    if (ImGui::Button("新增")) AddStringTableEntry(model, changed);
    ImGui::SameLine();
    ImGui::TextDisabled("%zu 条 · 当前：%s", model.localized_texts.size(),
                        model.runtime_language == 1 ? "English" : "中文");
    // Counted after the add button, so a new entry is included at once.
    const LocalizedTableCounts counts = CountLocalizedTable(model);
    ImGui::TextDisabled("已引用 %d · 缺中文 %d · 缺 English %d", counts.referenced, counts.chinese_missing,
                        counts.english_missing);

    LocalizedListFilter& filter = StringTableFilter();
    DrawFilters(filter);
    DrawList(model, filter);
    ImGui::SameLine();
    DrawEditor(model, changed);
    ImGui::End();
}
