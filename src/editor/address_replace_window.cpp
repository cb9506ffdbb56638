/*
 * Draws the find-and-replace window and leads the user through settings, preview, confirmation and
 * apply. The request, the last preview and the flags for what is shown live in
 * `editor.address_replace`, so they last from frame to frame. Changing a setting hides the
 * preview, because it answers the old request. Applying hands the stored preview to
 * ApplyAddressReplace, which checks it against the model again, so the window's own checks only
 * decide whether the button is enabled.
 */
#include "editor/address_replace_window.h"

#include <algorithm>

#include <imgui.h>

#include "editor/address_replace_apply.h"
#include "editor/label_combo.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace hmi {
namespace {

// Returns true only when a different device is picked. A filter whose device no longer exists is
// shown as deleted and keeps its id until the user chooses again.
bool DeviceFilterCombo(const std::vector<HmiDevice>& devices, int& filter) {
    const char* preview = "所有设备";
    if (filter != 0) {
        const auto device =
            std::find_if(devices.begin(), devices.end(), [&](const HmiDevice& d) { return d.id == filter; });
        // The pointer borrows the device's name, so `devices` must not change before the combo is
        // drawn.
        preview = device == devices.end() ? "设备已删除" : device->name.c_str();
    }
    bool changed = false;
    if (LiteralBeginCombo("设备筛选", preview)) {
        // Picking the current entry again is no change, so it does not discard a preview.
        if (ImGui::Selectable("所有设备", filter == 0) && filter != 0) {
            filter = 0;
            changed = true;
        }
        for (const HmiDevice& device : devices) {
            // The id scope keeps devices with equal names apart.
            ImGui::PushID(device.id);
            if (LiteralSelectable(device.name, filter == device.id) && filter != device.id) {
                filter = device.id;
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

}  // namespace

void DrawAddressReplace(HmiProjectModel& model, EditorState& editor, DesignerHost& host, bool& modified) {
    HmiAddressReplaceState& state = *editor.address_replace;
    if (!state.open) {
        state.was_open = false;
        return;
    }
    ImGui::SetNextWindowSize(ImVec2(880.0f, 540.0f), state.was_open ? ImGuiCond_None : ImGuiCond_Always);
    state.was_open = true;
    // Begin returns false when nothing of the window is visible, for instance when it is
    // collapsed, and ImGui still requires the matching End.
    if (!ImGui::Begin("查找/替换地址", &state.open)) {
        ImGui::End();
        return;
    }
    WrappedText("仅修改直接地址配置，不读写PLC。公共变量/固定控件跳过；读写共用地址须一起替换。工程需另行保存。");

    static const char* const kScopes[] = {"当前页选中控件", "当前页全部控件", "整个工程"};
    static const char* const kEndpoints[] = {"读取和写入", "仅读取", "仅写入"};
    HmiAddressReplaceRequest& request = state.request;
    bool settings_changed = LabelCombo("范围", request.scope, kScopes);
    // `|=` evaluates its right side even after an earlier change, so every row is drawn in every
    // frame; `||` would drop the rows after a changed one.
    settings_changed |= LabelCombo("端点", request.endpoint, kEndpoints);
    settings_changed |= DeviceFilterCombo(model.devices, request.device_filter);
    settings_changed |= InputString("查找地址", request.find_text, {.max_bytes = kMaxUnsavedTextBytes});
    settings_changed |= InputString("替换地址", request.replace_text, {.max_bytes = kMaxUnsavedTextBytes});
    if (settings_changed) {
        state.preview_shown = false;
        state.confirm_shown = false;
        state.message.clear();
    }

    if (ImGui::Button("预览替换")) {
        // The selection is read at this click. Selecting other widgets later makes
        // ApplyAddressReplace refuse the stored preview.
        state.preview = PreviewAddressReplace(model, editor.selected_widget_ids, request);
        state.preview_shown = true;
        state.confirm_shown = false;
        state.message.clear();
    }
    const bool engineer = model.HasEngineerRole();
    if (state.preview_shown) {
        const HmiAddressReplacePreview& preview = state.preview;
        const int replaceable = CountAddressReplaceEntries(preview, HmiAddressReplaceEntry::kReplaceable);
        // Needs an error-free preview with something to replace and no invalid entry, the engineer
        // role and stopped communication. These are evaluated in each frame, so the button follows
        // a change of role or communication without a new preview.
        const bool applicable = preview.error.empty() && replaceable > 0 && !host.CommunicationRunning() && engineer &&
                                CountAddressReplaceEntries(preview, HmiAddressReplaceEntry::kInvalid) == 0;
        ImGui::SameLine();
        ImGui::BeginDisabled(!applicable);
        // This click only opens the confirmation row; the model is changed by the second button.
        if (ImGui::Button("应用替换…")) state.confirm_shown = true;
        ImGui::EndDisabled();
        if (state.confirm_shown) {
            ImGui::Text("确认修改 %d 个控件？不会向设备写值。", replaceable);
            if (ImGui::Button("确认替换")) {
                modified |= ApplyAddressReplace(model, editor, host, preview, state.message);
                // ApplyAddressReplace empties the message only on success, so a refusal's reason
                // is kept here.
                if (state.message.empty()) state.message = "替换完成，可Ctrl+Z撤销；请保存工程";
                // The preview is dropped after a refusal too, so another attempt starts with a new
                // preview.
                state.preview_shown = false;
                state.confirm_shown = false;
            }
            ImGui::SameLine();
            if (ImGui::Button("取消")) state.confirm_shown = false;
        }
    }
    // Tested again because the confirmation above may have hidden the preview within this frame.
    if (state.preview_shown) {
        const HmiAddressReplacePreview& preview = state.preview;
        if (!preview.error.empty()) TextColoredReadable(ImVec4(1.0f, 0.4f, 0.3f, 1.0f), "%s", preview.error.c_str());
        ImGui::Text("匹配 %zu · 可替换 %d · 固定/公共变量跳过 · 有错误时整批不执行", preview.entries.size(),
                    CountAddressReplaceEntries(preview, HmiAddressReplaceEntry::kReplaceable));
        // Leaves 55 pixels for the lines below the table but keeps at least 100 for the table: 400
        // available gives 345, while 120 would give 65 and becomes 100.
        const float height = std::max(100.0f, ImGui::GetContentRegionAvail().y - 55.0f);
        constexpr ImGuiTableFlags kFlags =
            ImGuiTableFlags_Resizable | ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY;
        if (ImGui::BeginTable("address_preview", 5, kFlags, ImVec2(0.0f, height))) {
            ImGui::TableSetupColumn("页面 / 控件");
            ImGui::TableSetupColumn("设备");
            ImGui::TableSetupColumn("端点");
            ImGui::TableSetupColumn("原地址");
            ImGui::TableSetupColumn("结果");
            ImGui::TableHeadersRow();
            for (const HmiAddressReplaceEntry& entry : preview.entries) {
                const HmiWidget& widget = entry.before;
                // The page is looked up in the live model while the entry is a copy from preview
                // time, so a page deleted since then shows as "?".
                const auto page = std::find_if(model.pages.begin(), model.pages.end(),
                                               [&](const HmiPage& p) { return p.id == widget.page_id; });
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::Text("%s / #%d %s", page == model.pages.end() ? "?" : ShownForDrawing(page->name).c_str(),
                            widget.id, ShownForDrawing(widget.name).c_str());
                ImGui::TableNextColumn();
                // With `same_rw` set the read device serves both directions, so `write_device` is
                // not shown.
                ImGui::Text("读 #%d / 写 #%d", widget.read_device,
                            widget.same_rw ? widget.read_device : widget.write_device);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(entry.endpoint_label.c_str());
                ImGui::TableNextColumn();
                // The searched text of the stored request, the same on each row; the outcome for
                // the widget is in the entry's message.
                ImGui::TextUnformatted(ShownForDrawing(preview.request.find_text).c_str());
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(entry.message.c_str());
            }
            ImGui::EndTable();
        }
    }
    if (host.CommunicationRunning()) {
        WrappedText("通信已使能：允许预览，停止HMI通信后才能应用。");
        if (ImGui::Button("停止HMI通信")) host.StopCommunication();
    }
    if (!state.message.empty()) WrappedText(state.message);
    ImGui::End();
}

}  // namespace hmi
