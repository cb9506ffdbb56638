/*
 * Draws the window for visual masters, shared looks that widgets can be linked to, and carries out
 * its buttons through the model. Creating, renaming and unlinking run at once; linking, updating
 * and deleting first store the operation and its ids in a process-wide state and run only after
 * the confirmation popup is accepted. The model's message field is handed to the operations and
 * shown in the window, and `modified` is raised only on success. The selected master lives in the
 * model, while the selected widget's id comes from the caller and the buttons accept it only on
 * the current page.
 */
#include "editor/windows/visual_master_window.h"

#include <imgui.h>

#include "model/project/project_model.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/wrapped_text.h"

namespace {

// Doubles as popup id and title: AskConfirmation opens it and DrawConfirmation begins it, so both
// must use the same string.
constexpr const char* kConfirmPopup = "母版操作确认";
constexpr const char* kLinkRefused = "请选择当前页未固定的向量控件和有效母版";
constexpr const char* kSelectWidget = "请先在画布上选择一个向量控件";
constexpr const char* kSelectMaster = "请先在母版列表中选择一个母版";
constexpr const char* kSelectBoth = "请先在画布上选择一个向量控件，并在母版列表中选择一个母版";
constexpr std::size_t kMaxNameBytes = 127;

constexpr const char* kIntroText =
    "主动关联才同步图形、颜色与动画。地址、动作、位置、大小保持独立。默认复制/组件导出解除关联。"
    "固定仅锁定位置，已关联图形仍跟随母版更新。";
constexpr const char* kVisualMasterHelp =
    "1. 选择已设计好的向量控件，填写名称并创建母版。\n2. 选择其它向量控件，选母版并确认关联。\n3. "
    "修改时先复制一个独立控件，编辑它，再以它更新母版；确认框会列出受影响数量。\n4. "
    "删除母版会保留全部控件当前外观并解除关联。操作可撤销；保存工程才落盘。\n"
    "只管理内置向量和原生路径，不包含外部SVG、图片或设备参数；不写PLC。";

// Returns a pointer into the model's list, or null for an id that no master has; callers look it
// up again rather than keep it.
const HmiVisualMaster* FindMaster(const HmiProjectModel& hmi, int master_id) {
    for (const HmiVisualMaster& master : hmi.visual_masters) {
        if (master.id == master_id) return &master;
    }
    return nullptr;
}

// The designer's primary selected widget when it lies on the current page.
const HmiWidget* SelectedWidget(const HmiProjectModel& hmi, int primary_widget_id) {
    for (const HmiWidget& widget : hmi.widgets) {
        if (widget.id == primary_widget_id && widget.page_id == hmi.current_page_id) return &widget;
    }
    return nullptr;
}

void DrawMasterList(HmiProjectModel& hmi) {
    ImGui::BeginChild("master_list", ImVec2(0.0f, 150.0f), true);
    if (hmi.visual_masters.empty()) ImGui::TextDisabled("尚无母版；选择画布上的向量控件创建");
    for (const HmiVisualMaster& master : hmi.visual_masters) {
        const std::string line = MasterListLine(master.name, hmi.CountMasterLinks(master.id));
        if (LiteralSelectable({line, master.id}, master.id == hmi.selected_master_id))
            hmi.selected_master_id = master.id;
    }
    ImGui::EndChild();
}

void DrawNameField(HmiProjectModel& hmi) {
    InputString("名称", hmi.master_name_edit, StringInput{.max_bytes = kMaxNameBytes});
}

// Freezes both ids at the moment of the click, so what is confirmed is what was asked for even if
// the selection changes. OpenPopup must run at the same ImGui id level as BeginPopupModal, which
// holds here because neither is called inside a child window or PushID.
void AskConfirmation(const HmiProjectModel& hmi, int primary_widget_id, VisualMasterWindowState& state,
                     MasterOperation operation) {
    state.pending = operation;
    state.pending_widget_id = primary_widget_id;
    state.pending_master_id = hmi.selected_master_id;
    ImGui::OpenPopup(kConfirmPopup);
}

// A button that stays disabled, with a tooltip saying what to select, until the selection
// meets its need.
bool SelectionButton(const HmiProjectModel& hmi, int primary_widget_id, const char* label, MasterSelectionNeed need) {
    const std::string missing = MissingMasterSelection(hmi, primary_widget_id, need);
    ImGui::BeginDisabled(!missing.empty());
    const bool clicked = ImGui::Button(label);
    ImGui::EndDisabled();
    // Disabled items do not report hovering by default, so the flag is needed for the tooltip to
    // appear.
    if (!missing.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", missing.c_str());
    }
    return clicked;
}

void DrawButtons(HmiProjectModel& hmi, int primary_widget_id, VisualMasterWindowState& state, bool& modified) {
    // Nested disabling adds up: without the engineer role the buttons stay disabled whatever
    // SelectionButton decides.
    ImGui::BeginDisabled(!hmi.HasEngineerRole());
    if (SelectionButton(hmi, primary_widget_id, "由所选创建", MasterSelectionNeed::widget))
        CreateMasterFromSelection(hmi, primary_widget_id, modified);
    ImGui::SameLine();
    if (SelectionButton(hmi, primary_widget_id, "重命名", MasterSelectionNeed::master))
        RenameSelectedMaster(hmi, modified);
    ImGui::SameLine();
    if (SelectionButton(hmi, primary_widget_id, "关联所选…", MasterSelectionNeed::widget_and_master)) {
        AskConfirmation(hmi, primary_widget_id, state, MasterOperation::link);
    }
    ImGui::SameLine();
    if (SelectionButton(hmi, primary_widget_id, "解除所选", MasterSelectionNeed::widget))
        UnlinkSelectedWidget(hmi, primary_widget_id, modified);
    ImGui::SameLine();
    if (SelectionButton(hmi, primary_widget_id, "由所选更新母版…", MasterSelectionNeed::widget_and_master)) {
        AskConfirmation(hmi, primary_widget_id, state, MasterOperation::update);
    }
    ImGui::SameLine();
    if (SelectionButton(hmi, primary_widget_id, "删除母版…", MasterSelectionNeed::master)) {
        AskConfirmation(hmi, primary_widget_id, state, MasterOperation::remove);
    }
    ImGui::EndDisabled();
}

void DrawConfirmation(HmiProjectModel& hmi, VisualMasterWindowState& state, bool& modified) {
    if (!ImGui::BeginPopupModal(kConfirmPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // Looked up by id in each frame the popup is open; if the master is gone the name is shown
    // empty.
    const HmiVisualMaster* master = FindMaster(hmi, state.pending_master_id);
    ImGui::Text("母版：%s", master != nullptr ? ShownForDrawing(master->name).c_str() : "");
    if (state.pending == MasterOperation::link) {
        ImGui::Text("确认替换控件 #%d 的外观并持续跟随母版？", state.pending_widget_id);
    } else {
        ImGui::Text("%s，影响 %d 个控件（包括其它页面/固定控件）。",
                    state.pending == MasterOperation::update ? "确认更新外观" : "确认删除母版并保留当前外观",
                    hmi.CountMasterLinks(state.pending_master_id));
    }
    ImGui::TextDisabled("地址、动作和几何尺寸不变。可撤销；不会自动保存工程。");
    // The button comes first because || stops at a true left side, and the button must be drawn in
    // every frame.
    bool close = ImGui::Button("取消") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    ImGui::SameLine();
    if (ImGui::Button("确认执行")) {
        RunMasterOperation(hmi, state.pending, state.pending_widget_id, state.pending_master_id, modified);
        close = true;
    }
    // Cancelling and confirming both end here, clearing the pending operation only after it was
    // used.
    if (close) {
        state.pending = MasterOperation::none;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

VisualMasterWindowState& VisualMasterWindow() {
    static VisualMasterWindowState state;
    return state;
}

std::string MissingMasterSelection(const HmiProjectModel& hmi, int primary_widget_id, MasterSelectionNeed need) {
    // Any need other than master includes the widget, and likewise below for the master. With need
    // widget and nothing selected at all, only the widget is reported.
    const bool widget_missing =
        need != MasterSelectionNeed::master && SelectedWidget(hmi, primary_widget_id) == nullptr;
    const bool master_missing =
        need != MasterSelectionNeed::widget && FindMaster(hmi, hmi.selected_master_id) == nullptr;
    if (widget_missing && master_missing) return kSelectBoth;
    if (widget_missing) return kSelectWidget;
    if (master_missing) return kSelectMaster;
    return std::string();
}

void SyncMasterNameField(HmiProjectModel& hmi, VisualMasterWindowState& state) {
    // Returning while the selection is unchanged keeps what the user is typing; without it the
    // stored name would overwrite the field each frame. Picking another master drops unsaved
    // typing, and a selection that matches no master clears the field.
    if (state.shown_master_id == hmi.selected_master_id) return;
    state.shown_master_id = hmi.selected_master_id;
    const HmiVisualMaster* master = FindMaster(hmi, hmi.selected_master_id);
    hmi.master_name_edit = master != nullptr ? master->name : std::string();
}

void CreateMasterFromSelection(HmiProjectModel& hmi, int primary_widget_id, bool& modified) {
    const int id = hmi.CreateVisualMaster(primary_widget_id, hmi.master_name_edit, hmi.master_message);
    // Id 0 means failure, and the earlier selection is kept.
    if (id == 0) return;
    hmi.selected_master_id = id;
    modified = true;
}

void RenameSelectedMaster(HmiProjectModel& hmi, bool& modified) {
    if (hmi.RenameVisualMaster(hmi.selected_master_id, hmi.master_name_edit, hmi.master_message)) modified = true;
}

void UnlinkSelectedWidget(HmiProjectModel& hmi, int primary_widget_id, bool& modified) {
    // Linking to master id 0 is how the model removes a link.
    if (hmi.LinkVisualMaster(primary_widget_id, 0, hmi.master_message)) modified = true;
}

void RunMasterOperation(HmiProjectModel& hmi, MasterOperation operation, int widget_id, int master_id, bool& modified) {
    bool done = false;
    switch (operation) {
    case MasterOperation::link:
        // Master id 0 would unlink: "关联所选…" without a selected master links nothing.
        if (master_id == 0) {
            hmi.master_message = kLinkRefused;
            break;
        }
        done = hmi.LinkVisualMaster(widget_id, master_id, hmi.master_message);
        break;
    // UpdateVisualMaster takes the master first, LinkVisualMaster the widget. Both ids are plain
    // ints, so swapped arguments would still compile.
    case MasterOperation::update: done = hmi.UpdateVisualMaster(master_id, widget_id, hmi.master_message); break;
    case MasterOperation::remove: done = hmi.DeleteVisualMaster(master_id, hmi.master_message); break;
    case MasterOperation::none: break;
    }
    if (done) modified = true;
}

// Name Pump with 3 links gives "Pump  · 3 个关联控件".
std::string MasterListLine(const std::string& name, int links) {
    return name + "  · " + std::to_string(links) + " 个关联控件";
}

std::string SelectedWidgetCaption(const HmiProjectModel& hmi, int primary_widget_id) {
    const HmiWidget* widget = SelectedWidget(hmi, primary_widget_id);
    return widget != nullptr ? widget->name : "未选择";
}

void hmi::DrawVisualMasters(HmiProjectModel& model, int primary_widget_id, bool& modified) {
    if (!model.show_visual_masters) return;
    VisualMasterWindowState& state = VisualMasterWindow();
    ImGui::SetNextWindowSize(ImVec2(700.0f, 610.0f), ImGuiCond_Appearing);
    // End is due even when Begin returns false.
    if (!ImGui::Begin("外观母版", &model.show_visual_masters)) {
        ImGui::End();
        return;
    }
    WrappedText(kIntroText);
    if (ImGui::SmallButton("?")) ImGui::OpenPopup("母版帮助");
    if (ImGui::BeginPopup("母版帮助")) {
        ImGui::TextUnformatted(kVisualMasterHelp);
        ImGui::EndPopup();
    }
    DrawMasterList(model);
    // Runs after the list, where a click may change the selection, and before the name field, so
    // the field shows the new master's name in the same frame.
    SyncMasterNameField(model, state);
    ImGui::Text("当前控件：%s", SelectedWidgetCaption(model, primary_widget_id).c_str());
    DrawNameField(model);
    DrawButtons(model, primary_widget_id, state, modified);
    if (!model.master_message.empty()) WrappedText(model.master_message);
    // Drawn after the message, so the outcome of a confirmed operation appears in the next frame,
    // while the buttons' outcome shows in this one.
    DrawConfirmation(model, state, modified);
    ImGui::End();
}
