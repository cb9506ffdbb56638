/*
 * Draws the fixed command bar and turns clicks into calls on the context's actions. The command
 * rules are read once at the start of the frame and decide which buttons are enabled. Commands
 * that replace the project pass the unsaved-changes guard first. The buttons run from left to
 * right, followed by the view name and, at the right edge, the view switch or the lock text.
 */
#include "shell/workbench/command_bar.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "app/runtime_hmi.h"
#include "shell/workbench/file_commands.h"
#include "shell/workbench/work_area.h"
#include "shell/workbench/workbench_shell.h"
#include "shell/workbench/workspace_regions.h"
#include "window/appearance_settings.h"
#include "window/file_dialogs.h"
#include "window/toolbar_icon.h"

namespace {

constexpr float kIconSize = 32.0f;
constexpr ImGuiWindowFlags kBarFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;

// Leaves the cursor on the same line, so the next button or text continues the row.
bool IconButton(const char* id, ToolbarIconKind kind, const char* tooltip, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = DrawToolbarIcon(id, kind, tooltip, kIconSize);
    ImGui::EndDisabled();
    ImGui::SameLine();
    return clicked && enabled;
}

void OpenFromDialog(const CommandBarContext& context) {
    // The guard runs before the file dialog. Refusing there, or picking no file, ends the command
    // without an open request.
    if (!context.confirm_save_changes()) return;
    const std::filesystem::path project = ChooseFile(context.device, false, false, false);
    if (project.empty()) return;
    context.request_open(project);
}

void DrawViewSwitch(const CommandBarContext& context, bool engineer) {
    WorkbenchShell& shell = context.shell;
    // Keeps 150 pixels at the right edge, but never moves back over the icons: a width of 1200
    // gives 1050, while a width of 600 with the cursor at 520 gives 532, not 450.
    const float right = std::max(ImGui::GetWindowWidth() - 150.0f, ImGui::GetCursorPosX() + 12.0f);
    ImGui::SetCursorPosX(right);
    // A locked runtime returns before the button is drawn, so the bar offers no way back to the
    // editor, whatever the role.
    if (shell.mode.locked) {
        ImGui::TextDisabled("生产运行 · 已锁定");
        return;
    }
    ImGui::BeginDisabled(!engineer);
    if (ImGui::Button(shell.mode.editor ? "进入运行" : "返回编辑", ImVec2(126.0f, 32.0f)) && engineer) {
        // The run is stopped before the view flips, in both directions, with the stop_vision
        // argument false. Entering the runtime view here does not itself start a run.
        context.stop_run(false);
        shell.mode.editor = !shell.mode.editor;
    }
    ImGui::EndDisabled();
}

}  // namespace

void DrawCommandBar(const CommandBarContext& context) {
    RuntimeHmi& hmi = context.hmi;
    WorkbenchShell& shell = context.shell;
    const bool engineer = hmi.HasEngineerRole();
    const FileCommandRules rules = CurrentFileCommandRules(hmi, shell);

    const WorkArea work = CurrentWorkArea();
    ImGui::SetNextWindowPos(work.position);
    ImGui::SetNextWindowSize(ImVec2(work.size.x, kCommandBarBaseHeight * AppearanceSettings().scale));
    ImGui::Begin("##hmi_command_bar", nullptr, kBarFlags);

    // The guard stands after the button in the condition, so it asks only on a click and not in
    // every frame. An empty wizard function disables the button, so it is not called.
    if (IconButton("new", ToolbarIconKind::new_project, "新建工程模板",
                   rules.file && static_cast<bool>(context.open_new_project_wizard)) &&
        context.confirm_save_changes())
        context.open_new_project_wizard();
    if (IconButton("open", ToolbarIconKind::open, "打开工程", rules.file)) OpenFromDialog(context);
    if (IconButton("save", ToolbarIconKind::save, "保存组态工程 Ctrl+S", rules.file)) context.save_project(false);
    // The project is marked changed only when Undo reports that it did something; Redo below works
    // the same way.
    if (IconButton("undo", ToolbarIconKind::undo, "撤销 Ctrl+Z", rules.edit) && hmi.Undo()) shell.mode.changed = true;
    if (IconButton("redo", ToolbarIconKind::redo, "重做 Ctrl+Y", rules.edit) && hmi.Redo()) shell.mode.changed = true;
    if (IconButton("preview", ToolbarIconKind::preview, "离线预览 · 不连接设备", rules.edit)) hmi.OpenOfflinePreview();
    if (IconButton("theme", ToolbarIconKind::theme, "外观与主题 · 日间 / 深灰 / 夜间", true))
        AppearanceWindowOpen() = true;

    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled(shell.mode.editor ? "HMI 组态编辑" : "HMI 生产运行");
    ImGui::SameLine();
    DrawViewSwitch(context, engineer);
    ImGui::End();
}
