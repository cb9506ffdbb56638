/*
 * Draws the menu bar once per frame and turns clicks into calls or flags. Undo and the like happen
 * on the spot; windows open through bools that other code reads when it draws; saving, opening,
 * starting and stopping go through the context's callbacks. The access rules are worked out once
 * per frame and passed down, so the menus agree with each other. New and open commands first ask
 * confirm_save_changes and do nothing when it returns false.
 */
#include "shell/workbench/main_menu.h"

#include <optional>

#include <imgui.h>

#include "app/runtime_hmi.h"
#include "checks/check_windows_state.h"
#include "display/display_state.h"
#include "display/hmi_image_cache.h"
#include "display/picture_drawing.h"
#include "editor/address_replace_state.h"
#include "editor/editor_state.h"
#include "editor/plant_link_window.h"
#include "exchange/component_library_state.h"
#include "runtime/runtime_state.h"
#include "shell/program_version.h"
#include "shell/windows/run_information_window.h"
#include "shell/workbench/background_job_slot.h"
#include "shell/workbench/exchange_commands.h"
#include "shell/workbench/file_commands.h"
#include "shell/workbench/workbench_shell.h"
#include "vision/hmi_vision_client.h"
#include "window/appearance_settings.h"
#include "window/file_dialogs.h"
#include "window/literal_label.h"

namespace {

// The caller must have passed the unsaved-changes guard. The run is stopped before its project is
// replaced, and the new project counts as changed, so leaving it later brings up the guard.
void NewBlankProject(const MainMenuContext& context) {
    context.stop_run(false);
    context.hmi.NewProject();
    context.shell.mode.changed = true;
}

void DrawBranding(const MainMenuContext& context) {
    const HmiImage icon = context.branding.Load(context.shell.exe_folder / "assets" / "branding" / "Vozura-icon.png");
    // Without a texture nothing is drawn and no space is taken; the bar then starts with the File
    // menu.
    if (icon.texture == nullptr) return;
    const float size = ImGui::GetFontSize();
    // Sized by the font, so the icon stays as tall as the menu text at other font sizes.
    PictureItem(icon, ImVec2(size, size));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Vozura · Varodir");
}

void DrawFileMenu(const MainMenuContext& context, const FileCommandRules& rules) {
    WorkbenchShell& shell = context.shell;
    if (!ImGui::BeginMenu("文件")) return;
    // The guard stands to the right of &&, so it is asked on a click and not in each frame. The
    // window flags are pointers that start as null and are written without a check here, so the
    // caller has to set them.
    if (ImGui::MenuItem("新建工程…", nullptr, false, rules.file) && context.confirm_save_changes())
        *context.windows.new_project_wizard = true;
    if (ImGui::MenuItem("新建空白工程", nullptr, false, rules.file) && context.confirm_save_changes())
        NewBlankProject(context);
    if (ImGui::MenuItem("打开…", nullptr, false, rules.file) && context.confirm_save_changes()) {
        const std::filesystem::path project = ChooseFile(context.device, false, false, false);
        if (!project.empty()) context.request_open(project);
    }
    // The choice is copied and acted on after the loop. The guard may run a save, which is handed
    // the recent list, and that list must not change while it is being walked.
    std::optional<std::filesystem::path> picked;
    if (ImGui::BeginMenu("最近工程", rules.file && !shell.recent.empty())) {
        for (std::size_t index = 0; index < shell.recent.size(); ++index) {
            const std::u8string text = shell.recent[index].u8string();
            // The view points into text, which lives until the end of this pass of the loop. The
            // index tells the entries apart.
            if (LiteralMenuItem({std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                                 static_cast<int>(index)}))
                picked = shell.recent[index];
        }
        ImGui::EndMenu();
    }
    if (picked && context.confirm_save_changes()) context.request_open(*picked);
    // ImGui only displays the shortcut text; the workbench reads Ctrl+S itself.
    if (ImGui::MenuItem("保存组态工程", "Ctrl+S", false, rules.file)) context.save_project(false);
    if (ImGui::MenuItem("组态工程另存为…", nullptr, false, rules.file)) context.save_project(true);
    // The slot holds one job, so a running one greys out the three exchange items below.
    const bool job_free = !context.jobs.IsRunning();
    if (ImGui::MenuItem("生成客户运行目录…", nullptr, false, rules.edit && job_free))
        StartRuntimeFolderCommand(context);
    if (ImGui::MenuItem("导出迁移包…", nullptr, false, rules.edit && job_free)) StartPackageExportCommand(context);
    if (ImGui::MenuItem("导入迁移包…", nullptr, false, rules.edit && job_free)) StartPackageImportCommand(context);
    ImGui::Separator();
    // Only a request: the workbench takes it in its next pass, where a running job or the
    // unsaved-changes guard can still hold the close.
    if (ImGui::MenuItem("退出")) shell.close_requested = true;
    ImGui::EndMenu();
}

void DrawEditMenus(const MainMenuContext& context, const FileCommandRules& rules) {
    RuntimeHmi& hmi = context.hmi;
    if (ImGui::BeginMenu("编辑", rules.edit)) {
        // Undo and Redo return false when they did nothing, and the project is then not marked as
        // changed.
        if (ImGui::MenuItem("撤销", "Ctrl+Z") && hmi.Undo()) context.shell.mode.changed = true;
        if (ImGui::MenuItem("重做", "Ctrl+Y") && hmi.Redo()) context.shell.mode.changed = true;
        if (ImGui::MenuItem("查找/替换地址")) hmi.editor_state->address_replace->open = true;
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("工程", rules.edit)) {
        if (ImGui::MenuItem("工程预检与编译")) {
            // Both flags are set on each click, so choosing the item again makes a new request
            // even while the window is open.
            hmi.check_windows->build_precheck_open = true;
            hmi.check_windows->build_precheck_requested = true;
        }
        if (ImGui::MenuItem("绑定检查")) {
            hmi.check_windows->connection_check_open = true;
            hmi.check_windows->connection_check_requested = true;
        }
        if (ImGui::MenuItem("受限动作宏")) hmi.editor_state->show_macros = true;
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("组件", rules.edit)) {
        if (ImGui::MenuItem("控件与组件库"))
            hmi.component_library->component_library_open = hmi.component_library->component_library_rescan = true;
        if (ImGui::MenuItem("向量图库")) hmi.editor_state->show_vector_library = true;
        if (ImGui::MenuItem("图片资源库")) hmi.display_state->image_resources_open = true;
        if (ImGui::MenuItem("可视母版")) hmi.show_visual_masters = true;
        ImGui::EndMenu();
    }
}

void DrawViewMenu(const MainMenuContext& context) {
    WorkbenchShell& shell = context.shell;
    if (!ImGui::BeginMenu("视图")) return;
    if (ImGui::MenuItem("外观与主题")) AppearanceWindowOpen() = true;
    // A reference to the flag of the current view, so the tick and the click concern that view's
    // log and leave the other one alone.
    bool& log_open = shell.mode.editor ? shell.editor_log_open : shell.runtime_log_open;
    if (ImGui::MenuItem("运行日志", nullptr, log_open)) log_open = !log_open;
    if (ImGui::MenuItem("离线预览", nullptr, false, shell.mode.editor)) context.hmi.OpenOfflinePreview();
    ImGui::EndMenu();
}

void DrawDataMenus(const MainMenuContext& context, const FileCommandRules& rules) {
    RuntimeHmi& hmi = context.hmi;
    if (ImGui::BeginMenu("设备与数据")) {
        // The role alone, unlike rules.file, which is also false in a locked runtime: an engineer
        // can still open devices and variables there.
        const bool engineer = hmi.runtime_state->access_session.HasRole(kHmiRoleEngineer);
        // The tick shows that the window is open, but a click only ever sets the flag; it does not
        // close the window.
        if (ImGui::MenuItem("设备管理", nullptr, context.shell.devices_open, engineer))
            context.shell.devices_open = true;
        if (ImGui::MenuItem("设备包目录")) hmi.check_windows->device_pack_catalog.open = true;
        if (ImGui::MenuItem("设备包报告")) hmi.check_windows->device_report_open = true;
        if (ImGui::MenuItem("变量管理", nullptr, context.shell.tags_open, engineer)) context.shell.tags_open = true;
        if (ImGui::MenuItem("字符串表", nullptr, false, rules.file)) {
            hmi.string_table_open = true;
            // Cleared on each click, so a table loaded earlier does not count as loaded when the
            // window opens again.
            hmi.string_table_loaded = false;
        }
        if (ImGui::MenuItem("视觉连接")) context.vision.link_window_open = true;
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("数据与历史")) {
        if (ImGui::MenuItem("报警规则目录", nullptr, false, rules.file))
            context.hmi.editor_state->show_alarm_rules = true;
        if (ImGui::MenuItem("报警记录")) context.hmi.runtime_state->show_alarm_history = true;
        if (ImGui::MenuItem("趋势")) context.hmi.runtime_state->show_trends = true;
        if (ImGui::MenuItem("配方")) context.hmi.runtime_state->show_recipes = true;
        if (ImGui::MenuItem("动作追踪")) context.hmi.runtime_state->show_action_trace = true;
        const bool engineer = context.hmi.runtime_state->access_session.HasRole(kHmiRoleEngineer);
        // rules.file already shuts out a locked runtime, and the editor flag shuts out the runtime
        // view. An engineer who is in the runtime view therefore sees the item greyed.
        if (ImGui::MenuItem("厂级发布…", nullptr, false, rules.file && engineer && context.shell.mode.editor))
            context.hmi.editor_state->plant_link_window->open = true;
        ImGui::EndMenu();
    }
}

void DrawToolsMenu(const MainMenuContext& context) {
    if (!ImGui::BeginMenu("工具")) return;
    if (ImGui::MenuItem("用户与权限")) context.hmi.runtime_state->login_prompt_requested = true;
    if (ImGui::MenuItem("运行维护看板")) context.hmi.runtime_state->show_maintenance_board = true;
    if (ImGui::MenuItem("通信诊断")) context.hmi.check_windows->show_comm_diagnostics = true;
    if (ImGui::MenuItem("使用帮助")) *context.windows.help = true;
    if (ImGui::MenuItem("工作台设置")) *context.windows.workbench_settings = true;
    ImGui::EndMenu();
}

void DrawRuntimeSettingsMenu(const MainMenuContext& context) {
    // Outside a locked runtime BeginMenu is not reached, so the menu is missing from the bar and
    // not merely greyed.
    if (!context.shell.mode.locked || !ImGui::BeginMenu("运行设置")) return;
    if (ImGui::MenuItem("当前运行工程…")) *context.windows.run_information = true;
    if (ImGui::MenuItem("PLC 串口…")) context.shell.port_dialog_open = true;
    if (ImGui::MenuItem("切换组态文件…")) context.switch_runtime_project();
    ImGui::Separator();
    // The last three entries are plain information: disabled items cannot be clicked, so their
    // results are ignored.
    ImGui::MenuItem("工程运行于已验证的本地快照", nullptr, false, false);
    ImGui::MenuItem("端口覆盖仅保存在本机运行设置", nullptr, false, false);
    ImGui::MenuItem("切换工程会先安全停止当前通信", nullptr, false, false);
    ImGui::EndMenu();
}

// Draws exactly one item, for start or stop by the running flag, so the hover test at the end
// refers to whichever was drawn. That test needs AllowWhenDisabled, because ImGui otherwise
// reports a disabled item as not hovered. Stopping here passes false for stop_vision.
void DrawRunSwitch(const MainMenuContext& context) {
    WorkbenchShell& shell = context.shell;
    if (!shell.mode.running) {
        if (ImGui::MenuItem("启动通信", nullptr, false, !shell.mode.editor)) context.start_run();
    } else if (ImGui::MenuItem("停止通信", nullptr, false, !shell.mode.editor)) {
        context.stop_run(false);
    }
    // The editor never holds the PLC ports; say where communication is started.
    if (shell.mode.editor && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("组态编辑时不连接设备：请先点“进入运行”切换到运行视图，再启动通信");
}

}  // namespace

std::string ProjectDisplayName(const WorkbenchShell& shell, const std::filesystem::path& project_file) {
    return RuntimeDisplayName(shell.mode.locked ? shell.options.project_name : std::string(), project_file);
}

void DrawMainMenu(const MainMenuContext& context) {
    // EndMainMenuBar may only be called when this returned true.
    if (!ImGui::BeginMainMenuBar()) return;
    const FileCommandRules rules = CurrentFileCommandRules(context.hmi, context.shell);
    DrawBranding(context);
    DrawFileMenu(context, rules);
    DrawEditMenus(context, rules);
    DrawViewMenu(context);
    DrawDataMenus(context, rules);
    DrawToolsMenu(context);
    DrawRuntimeSettingsMenu(context);
    if (ImGui::MenuItem("关于")) *context.windows.about = true;
    DrawRunSwitch(context);
    // The name is passed as an argument and not as the format, so a percent sign in a file name is
    // shown as it is. A changed line.hmi reads "line.hmi *" before the version.
    ImGui::Text("  %s%s · %s", ProjectDisplayName(context.shell, context.hmi.ProjectFile()).c_str(),
                context.shell.mode.changed ? " *" : "", kProgramVersion);
    ImGui::EndMainMenuBar();
}
