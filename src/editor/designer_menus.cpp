/*
 * Draws the page designer's menus with Dear ImGui and turns each chosen item into an action in the
 * same frame. Edits to widgets go through the selection commands and the arrange functions,
 * windows are opened by setting flags or asking the host, and page switches go through
 * ShowDesignerPage. The menu bar and the right-click menus share the small item helpers, so a
 * command behaves the same in both. Project changes are reported through the caller's modified
 * flag, which this code sets but does not clear.
 */
#include "editor/designer_menus.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "editor/address_replace_state.h"
#include "editor/batch_tool_settings.h"
#include "editor/designer_gestures.h"
#include "editor/selection_commands.h"
#include "editor/widget_arrange.h"
#include "window/literal_label.h"

namespace hmi {
namespace {

// The index is the mode handed to AlignSelectedWidgets, so the order here must match the modes
// that function expects.
constexpr const char* kAlignLabels[6]{"左对齐", "上对齐", "右对齐", "下对齐", "等宽", "等高"};

// ImGui only prints the text in keys beside the label; it does not listen for the shortcut, so the
// key itself has to be handled elsewhere.
void CommandItem(HmiProjectModel& model, EditorState& state, const char* label, const char* keys,
                 HmiSelectionCommand command, bool& modified, bool enabled = true) {
    if (ImGui::MenuItem(label, keys, false, enabled)) RunSelectionCommand(model, state, command, modified);
}

void AlignItems(HmiProjectModel& model, EditorState& state, bool& modified, bool enabled) {
    for (int mode = 0; mode < 6; ++mode) {
        if (ImGui::MenuItem(kAlignLabels[mode], nullptr, false, enabled))
            AlignSelectedWidgets(model, state, mode, modified);
    }
}

void GroupItems(HmiProjectModel& model, EditorState& state, bool& modified) {
    CommandItem(model, state, "群组", "Ctrl+G", HmiSelectionCommand::Group, modified);
    CommandItem(model, state, "取消群组", "Ctrl+Shift+G", HmiSelectionCommand::Ungroup, modified);
    CommandItem(model, state, "锁定", nullptr, HmiSelectionCommand::Lock, modified);
    CommandItem(model, state, "解锁", nullptr, HmiSelectionCommand::Unlock, modified);
}

// The position must be stored before the host is called, because the host inserts at the
// designer's insert position. Rounding puts it on whole design pixels: 12.6, 7.2 becomes 13, 7.
void InsertComponentAt(EditorState& state, DesignerHost& host, float x, float y, bool& modified) {
    state.designer_insert_position = {std::round(x), std::round(y)};
    host.ComponentFileAction(false, modified);
}

}  // namespace

// The selection holds widget ids and a drag works on pressed widgets, so both are dropped with the
// old page; otherwise the next command or mouse move could still act on widgets no longer shown.
// The modified flag is not involved.
void ShowDesignerPage(HmiProjectModel& model, EditorState& state, int page_id) {
    model.current_page_id = page_id;
    state.selected_widget_ids.clear();
    state.primary_widget_id = 0;
    state.designer_drag_mode = EditorState::kDesignerDragIdle;
}

void DrawDesignerMenus(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified) {
    // EndMenuBar may be called only after BeginMenuBar returned true, hence the early return.
    if (!ImGui::BeginMenuBar()) return;
    const std::size_t selected = state.selected_widget_ids.size();
    if (ImGui::BeginMenu("编辑")) {
        // The |= keeps a true that was set earlier, even when Undo reports false.
        if (ImGui::MenuItem("撤销", "Ctrl+Z", false, !model.undo_stack.empty())) modified |= model.Undo();
        if (ImGui::MenuItem("重做", "Ctrl+Y", false, !model.redo_stack.empty())) modified |= model.Redo();
        ImGui::Separator();
        CommandItem(model, state, "剪切", "Ctrl+X", HmiSelectionCommand::Cut, modified);
        CommandItem(model, state, "复制", "Ctrl+C", HmiSelectionCommand::Copy, modified);
        if (ImGui::MenuItem("批量工具…")) state.batch_tools->open = true;
        CommandItem(model, state, "粘贴", "Ctrl+V", HmiSelectionCommand::Paste, modified, !state.clipboard.empty());
        CommandItem(model, state, "删除", "Delete", HmiSelectionCommand::Delete, modified);
        CommandItem(model, state, "全选", "Ctrl+A", HmiSelectionCommand::SelectAll, modified);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("排列")) {
        AlignItems(model, state, modified, selected >= 2);
        // Equal spacing needs a widget between two outer ones, so three is the minimum, while
        // aligning needs only two.
        if (ImGui::MenuItem("水平等距", nullptr, false, selected >= 3))
            DistributeSelectedWidgets(model, state, true, modified);
        if (ImGui::MenuItem("垂直等距", nullptr, false, selected >= 3))
            DistributeSelectedWidgets(model, state, false, modified);
        ImGui::Separator();
        GroupItems(model, state, modified);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("组件库")) {
        if (ImGui::MenuItem("外观母版…")) model.show_visual_masters = true;
        if (ImGui::MenuItem("浏览组件库…")) host.OpenComponentLibrary();
        if (ImGui::MenuItem("保存选中组件…", nullptr, false, selected != 0)) host.ComponentFileAction(true, modified);
        // A menu bar gives no point on the page, so the component goes to a fixed spot near the
        // origin.
        if (ImGui::MenuItem("插入组件…")) InsertComponentAt(state, host, 40.0f, 40.0f, modified);
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("返回视觉")) host.RequestVisionCanvas();
    ImGui::EndMenuBar();
}

void DrawDesignerContextMenus(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified) {
    if (ImGui::BeginPopup("designer_widget_menu")) {
        if (ImGui::MenuItem("属性…")) state.show_properties = true;
        // No check for an empty selection is made here, unlike in the menu bar: a right click on a
        // widget puts it in the selection first.
        if (ImGui::MenuItem("保存为组件…")) host.ComponentFileAction(true, modified);
        CommandItem(model, state, "剪切", "Ctrl+X", HmiSelectionCommand::Cut, modified);
        CommandItem(model, state, "复制", "Ctrl+C", HmiSelectionCommand::Copy, modified);
        if (ImGui::MenuItem("批量工具…")) state.batch_tools->open = true;
        CommandItem(model, state, "粘贴", "Ctrl+V", HmiSelectionCommand::Paste, modified, !state.clipboard.empty());
        if (ImGui::MenuItem("多重复制…")) state.batch_tools->open = true;
        CommandItem(model, state, "删除", "Delete", HmiSelectionCommand::Delete, modified);
        ImGui::Separator();
        GroupItems(model, state, modified);
        if (ImGui::BeginMenu("对齐 / 尺寸", state.selected_widget_ids.size() >= 2)) {
            // The submenu itself opens only with two or more widgets selected, so its items need
            // no check of their own.
            AlignItems(model, state, modified, true);
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("切换页面")) {
            // Switching changes the current page id but not the page list, so the loop can safely
            // go on.
            for (const HmiPage& page : model.pages) {
                if (LiteralMenuItem({page.name, page.id}, page.id == model.current_page_id))
                    ShowDesignerPage(model, state, page.id);
            }
            ImGui::EndMenu();
        }
        if (ImGui::MenuItem("查找/替换地址")) state.address_replace->open = true;
        if (ImGui::MenuItem("新增文字到标签库")) {
            const HmiWidget* widget = FindWidget(model, state.primary_widget_id);
            // A missing widget, an empty text or one already in the library leaves both the
            // library and the modified flag untouched, so choosing the item twice adds the text
            // once.
            if (widget != nullptr && !widget->text.empty() &&
                std::find(model.text_library.begin(), model.text_library.end(), widget->text) ==
                    model.text_library.end()) {
                model.text_library.push_back(widget->text);
                modified = true;
            }
        }
        if (ImGui::MenuItem("向量图库")) state.show_vector_library = true;
        if (ImGui::MenuItem("图片库")) host.OpenImageResources();
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("designer_page_menu")) {
        if (ImGui::MenuItem("页面属性")) {
            // Zero means no primary widget, so the properties no longer refer to a widget selected
            // before.
            state.primary_widget_id = 0;
            state.show_properties = true;
        }
        // The component lands where the menu was opened.
        if (ImGui::MenuItem("插入组件…"))
            InsertComponentAt(state, host, state.designer_drag_start_x, state.designer_drag_start_y, modified);
        CommandItem(model, state, "粘贴", "Ctrl+V", HmiSelectionCommand::Paste, modified, !state.clipboard.empty());
        // ImGui flips the flag through the pointer. Grid and snap belong to the editor state, not
        // the project, so modified stays as it is.
        ImGui::MenuItem("网格", nullptr, &state.designer_show_grid);
        ImGui::MenuItem("吸附", nullptr, &state.designer_snap);
        ImGui::EndPopup();
    }
}

}  // namespace hmi
