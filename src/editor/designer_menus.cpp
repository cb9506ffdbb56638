#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "display/display_state.h"
#include "exchange/component_library_state.h"
#include "editor/editor_state.h"
#include "exchange/component_file.h"
#include "shell/window/literal_label.h"
#include "editor/selection_command.h"

namespace {

constexpr const char* kAlignLabels[6]{"左对齐", "上对齐", "右对齐", "下对齐", "等宽", "等高"};

void CommandItem(RuntimeHmi& hmi, const char* label, const char* keys, HmiSelectionCommand command, bool& modified,
                 bool enabled = true) {
    if (ImGui::MenuItem(label, keys, false, enabled)) hmi.RunSelectionCommand(command, modified);
}

void AlignItems(RuntimeHmi& hmi, bool& modified, bool enabled) {
    for (int mode = 0; mode < 6; ++mode) {
        if (ImGui::MenuItem(kAlignLabels[mode], nullptr, false, enabled)) hmi.AlignSelectedWidgets(mode, modified);
    }
}

void GroupItems(RuntimeHmi& hmi, bool& modified) {
    CommandItem(hmi, "群组", "Ctrl+G", HmiSelectionCommand::Group, modified);
    CommandItem(hmi, "取消群组", "Ctrl+Shift+G", HmiSelectionCommand::Ungroup, modified);
    CommandItem(hmi, "锁定", nullptr, HmiSelectionCommand::Lock, modified);
    CommandItem(hmi, "解锁", nullptr, HmiSelectionCommand::Unlock, modified);
}

void InsertComponentAt(RuntimeHmi& hmi, float x, float y, bool& modified) {
    hmi.editor_state->designer_insert_position = {std::round(x), std::round(y)};
    ComponentFileAction(hmi, false, modified);
}

}  // namespace

void RuntimeHmi::ShowDesignerPage(int page_id) {
    current_page_id = page_id;
    editor_state->selected_widget_ids.clear();
    editor_state->primary_widget_id = 0;
    editor_state->designer_drag_mode = hmi::EditorState::kDesignerDragIdle;
}

void RuntimeHmi::DrawDesignerMenus(bool& modified) {
    if (!ImGui::BeginMenuBar()) return;
    const std::size_t selected = editor_state->selected_widget_ids.size();
    if (ImGui::BeginMenu("编辑")) {
        if (ImGui::MenuItem("撤销", "Ctrl+Z", false, !undo_stack.empty())) modified |= Undo();
        if (ImGui::MenuItem("重做", "Ctrl+Y", false, !redo_stack.empty())) modified |= Redo();
        ImGui::Separator();
        CommandItem(*this, "剪切", "Ctrl+X", HmiSelectionCommand::Cut, modified);
        CommandItem(*this, "复制", "Ctrl+C", HmiSelectionCommand::Copy, modified);
        if (ImGui::MenuItem("批量工具…")) editor_state->batch_tools.open = true;
        CommandItem(*this, "粘贴", "Ctrl+V", HmiSelectionCommand::Paste, modified, !editor_state->clipboard.empty());
        CommandItem(*this, "删除", "Delete", HmiSelectionCommand::Delete, modified);
        CommandItem(*this, "全选", "Ctrl+A", HmiSelectionCommand::SelectAll, modified);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("排列")) {
        AlignItems(*this, modified, selected >= 2);
        if (ImGui::MenuItem("水平等距", nullptr, false, selected >= 3)) DistributeSelectedWidgets(true, modified);
        if (ImGui::MenuItem("垂直等距", nullptr, false, selected >= 3)) DistributeSelectedWidgets(false, modified);
        ImGui::Separator();
        GroupItems(*this, modified);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("组件库")) {
        if (ImGui::MenuItem("外观母版…")) show_visual_masters = true;
        if (ImGui::MenuItem("浏览组件库…")) component_library->component_library_open = component_library->component_library_rescan = true;
        if (ImGui::MenuItem("保存选中组件…", nullptr, false, selected != 0)) ComponentFileAction(*this, true, modified);
        if (ImGui::MenuItem("插入组件…")) InsertComponentAt(*this, 40.0f, 40.0f, modified);
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("返回视觉")) runtime_state->canvas_requested = true;
    ImGui::EndMenuBar();
}

void RuntimeHmi::DrawDesignerContextMenus(bool& modified) {
    if (ImGui::BeginPopup("designer_widget_menu")) {
        if (ImGui::MenuItem("属性…")) editor_state->show_properties = true;
        if (ImGui::MenuItem("保存为组件…")) ComponentFileAction(*this, true, modified);
        CommandItem(*this, "剪切", "Ctrl+X", HmiSelectionCommand::Cut, modified);
        CommandItem(*this, "复制", "Ctrl+C", HmiSelectionCommand::Copy, modified);
        if (ImGui::MenuItem("批量工具…")) editor_state->batch_tools.open = true;
        CommandItem(*this, "粘贴", "Ctrl+V", HmiSelectionCommand::Paste, modified, !editor_state->clipboard.empty());
        if (ImGui::MenuItem("多重复制…")) editor_state->batch_tools.open = true;
        CommandItem(*this, "删除", "Delete", HmiSelectionCommand::Delete, modified);
        ImGui::Separator();
        GroupItems(*this, modified);
        if (ImGui::BeginMenu("对齐 / 尺寸", editor_state->selected_widget_ids.size() >= 2)) {
            AlignItems(*this, modified, true);
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("切换页面")) {
            for (const HmiPage& page : pages) {
                if (LiteralMenuItem({page.name, page.id}, page.id == current_page_id)) ShowDesignerPage(page.id);
            }
            ImGui::EndMenu();
        }
        if (ImGui::MenuItem("查找/替换地址")) editor_state->address_replace.open = true;
        if (ImGui::MenuItem("新增文字到标签库")) {
            const HmiWidget* widget = FindWidget(editor_state->primary_widget_id);
            if (widget != nullptr && !widget->text.empty() &&
                std::find(text_library.begin(), text_library.end(), widget->text) == text_library.end()) {
                text_library.push_back(widget->text);
                modified = true;
            }
        }
        if (ImGui::MenuItem("向量图库")) editor_state->show_vector_library = true;
        if (ImGui::MenuItem("图片库")) display_state->image_resources_open = true;
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("designer_page_menu")) {
        if (ImGui::MenuItem("页面属性")) {
            editor_state->primary_widget_id = 0;
            editor_state->show_properties = true;
        }
        // The component lands where the menu was opened.
        if (ImGui::MenuItem("插入组件…")) InsertComponentAt(*this, editor_state->designer_drag_start_x, editor_state->designer_drag_start_y, modified);
        CommandItem(*this, "粘贴", "Ctrl+V", HmiSelectionCommand::Paste, modified, !editor_state->clipboard.empty());
        ImGui::MenuItem("网格", nullptr, &editor_state->designer_show_grid);
        ImGui::MenuItem("吸附", nullptr, &editor_state->designer_snap);
        ImGui::EndPopup();
    }
}
