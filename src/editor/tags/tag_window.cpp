/*
 * Draws the tag window and runs its tag list import over several frames. DrawTags first applies a
 * read that has finished, then draws the buttons, the import row and the search field, refreshes
 * the filtered list and draws its nodes. DrawImportRow leaves a future in the panel, and
 * ApplyReadTagList takes its result in a later frame. Edits made in the window are collected in
 * one flag and reported to the model at the end of the frame.
 */
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "comm/device_packs.h"
#include "comm/modbus_address.h"
#include "editor/editor_windows_host.h"
#include "editor/project_caps.h"
#include "editor/property_rows.h"
#include "editor/tags/tag_editor_rows.h"
#include "editor/tags/tag_panel_state.h"
#include "editor/tags/tag_window.h"
#include "editor/text_rows.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/theme_colors.h"

namespace {

void DrawImportRow(HmiProjectModel& model, HmiTagPanelState& panel, hmi::EditorWindowsHost& host) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* button = "导入 XML/CSV 标签";
    const float button_width = ImGui::CalcTextSize(button).x + 2.0f * style.FramePadding.x;
    // GetItemRectSize measures the item drawn last, so this row has to follow the add button
    // directly. With a button 150 px wide and 8 px spacing, 400 px of room exceeds 390: all goes
    // on one line and the combo gets 400 - 150 - 8 = 242 px.
    const float room = ImGui::GetContentRegionAvail().x - ImGui::GetItemRectSize().x - style.ItemSpacing.x;
    const bool one_line = room > button_width + 240.0f;
    if (one_line) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(std::max(room - button_width - style.ItemSpacing.x, 100.0f));
    } else {
        ImGui::SetNextItemWidth(-1.0f);
    }
    // Looked up before the combo is drawn, so a device picked below shows in the preview from the
    // next frame on.
    const HmiDevice* chosen = host.FindDevice(panel.import_device);
    if (LiteralBeginCombo("##import_device", chosen != nullptr ? chosen->name : "选择导入设备")) {
        for (const HmiDevice& device : model.devices) {
            ImGui::PushID(device.id);
            if (LiteralSelectable(device.name, device.id == panel.import_device)) panel.import_device = device.id;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (one_line) ImGui::SameLine();
    // The button stays disabled while the panel holds a future, so a second read cannot replace
    // one still running.
    ImGui::BeginDisabled(panel.reading.valid());
    const bool pressed = ImGui::Button(button);
    ImGui::EndDisabled();
    if (!pressed) return;
    if (chosen == nullptr) {
        // A remembered device that was deleted meanwhile counts as none.
        panel.import_device = 0;
        panel.import_status = "请先选择标签所属设备";
        return;
    }
    if (!host.EngineerSignedIn()) {
        panel.import_status = "导入标签需要工程师或管理员登录";
        return;
    }
    const std::filesystem::path path = host.ChooseTagImportFile();
    if (path.empty()) return;
    panel.reading = StartReadingTagList(path);
    // The device is fixed at the start of the read, because the user can pick another in the combo
    // while the file is being read.
    panel.reading_device = panel.import_device;
    panel.import_status = "正在读取标签文件…";
}

// A list read off the frame thread is applied in the first frame after it is complete.
void ApplyReadTagList(HmiProjectModel& model, HmiTagPanelState& panel, hmi::EditorWindowsHost& host, bool& modified) {
    // The zero wait polls without blocking the frame. The get() below leaves the future invalid,
    // which ends the polling and enables the import button again.
    if (!panel.reading.valid() || panel.reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    int imported = 0;
    std::string error;
    if (hmi::ImportTagList(model, host, panel.reading.get(), panel.reading_device, imported, error)) {
        panel.import_status = "已导入/更新 " + std::to_string(imported) + " 个标签";
        if (!error.empty()) panel.import_status += "；" + error;
        modified = true;
    } else {
        panel.import_status = error;
    }
}

void DrawTagNodes(HmiProjectModel& model, HmiTagPanelState& panel, hmi::EditorWindowsHost& host, bool& modified) {
    TagListView& view = panel.list;
    const std::vector<std::size_t>& rows = view.rows();
    // Taken once for the whole pass: a node toggled while drawing changes the stored state, but
    // the runs below keep this frame's split.
    const std::vector<std::size_t> open_rows = view.OpenRows(model.tags);
    std::string label;
    const auto draw_row = [&](std::size_t row) {
        HmiTag& tag = model.tags[rows[row]];
        ImGui::PushID(tag.id);
        const bool was_open = view.IsOpen(tag.id, model.tags.size());
        ImGui::SetNextItemOpen(was_open);
        label.clear();
        if (!tag.group.empty()) label.append("[").append(tag.group).append("] ");
        label += tag.name;
        if (tag.symbolic) label += "  ◆符号标签";
        const bool open = LiteralTreeNode("##tag", label);
        // Stored only on a toggle, so an untouched node keeps following the default in IsOpen.
        if (open != was_open) view.SetOpen(tag.id, open);
        if (open) {
            if (DrawTagEditor(model, panel, host, tag)) modified = true;
            ImGui::TreePop();
        }
        ImGui::PopID();
    };
    // Closed rows share one height, so each run of them is clipped to what is visible.
    std::size_t next = 0;
    // Of 10 rows with 3 and 7 open, this clips 0 to 2, draws 3, clips 4 to 6, draws 7, and in the
    // extra last pass clips 8 and 9. Two open rows in succession give end == next, and no clipper
    // is made.
    for (std::size_t k = 0; k <= open_rows.size(); ++k) {
        const std::size_t end = k < open_rows.size() ? open_rows[k] : rows.size();
        if (end > next) {
            ImGuiListClipper clipper;
            clipper.Begin(static_cast<int>(end - next));
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                    draw_row(next + static_cast<std::size_t>(i));
            clipper.End();
        }
        if (k < open_rows.size()) draw_row(open_rows[k]);
        next = end + 1;
    }
}

}  // namespace

bool hmi::AddNewTag(HmiProjectModel& model, HmiTagPanelState& panel) {
    HmiTag tag;
    tag.id = NextFreeId(model.next_tag_id, model.tags);
    tag.name = "变量" + std::to_string(tag.id);
    PreselectOnlyDevice(model.devices, tag);
    // An empty text means the tag was added, so a success also wipes an older message.
    panel.import_status = AppendNewTag(model, std::move(tag), "增加");
    return panel.import_status.empty();
}

void hmi::DrawTags(HmiProjectModel& model, HmiTagPanelState& panel, EditorWindowsHost& host, bool& open,
                   bool& modified) {
    // Polled while the window is closed too: a list read for it is never left waiting.
    ApplyReadTagList(model, panel, host, modified);
    if (!open) return;
    ImGui::SetNextWindowSize(ImVec2(850.0f, 560.0f), ImGuiCond_Appearing);
    if (!ImGui::Begin("变量与数据源", &open)) {
        // ImGui wants End after Begin even when Begin returns false for a collapsed window.
        ImGui::End();
        return;
    }
    bool changed = false;
    if (ImGui::Button("增加变量") && AddNewTag(model, panel)) changed = true;
    DrawImportRow(model, panel, host);
    ImGui::SetNextItemWidth(-1.0f);
    InputString("##tag_search", panel.search, {.max_bytes = kMaxUnsavedTextBytes, .hint = "搜索名称/分组/地址"});
    if (!panel.import_status.empty()) ImGui::TextWrapped("%s", panel.import_status.c_str());
    ImGui::TextWrapped("地址标签可由 XML/CSV 导入；同设备同名标签再次导入时自动更新，不重复增加。");

    // Has to come before DrawTagNodes, which uses the row values directly as indices into
    // model.tags.
    panel.list.Refresh(model.tags, model.Revisions()[RecordCollection::Tags], panel.search);
    if (ImGui::BeginChild("##tag_list")) DrawTagNodes(model, panel, host, changed);
    ImGui::EndChild();
    ImGui::End();
    // Covers the add button and the tag editors; an applied import sets `modified` itself and does
    // not pass through here.
    if (changed) {
        modified = true;
        if (!model.edit_pending) model.MarkChanged(MaskOf(RecordCollection::Tags));
    }
}
