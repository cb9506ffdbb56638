/*
 * Draws the workbench settings window and stores edits in the frame they are made. The controls
 * write straight into the shared settings; when one reports a change, StoreProjectSettings clamps
 * the numbers, updates the backup policy and writes the file. Layout presets take a separate path:
 * they are written on their own and handed back to the caller. The history button creates and
 * opens the project's history folder.
 */
#include "shell/windows/workbench_settings_window.h"

#include <algorithm>
#include <system_error>

#include <imgui.h>

#include "model/settings/settings_write_report.h"
#include "model/storage/project_side_folders.h"
#include "window/wrapped_text.h"

namespace {

// Field width in multiples of the font size: 180 pixels at a font size of 18.
constexpr float kNumberFieldEms = 10.0f;
constexpr float kFirstWidth = 640.0f;

constexpr const char* kBackupText =
    "每次覆盖保存前，先在工程旁的 .history 目录保留工程文件和受管图片资源。历史创建失败时不会覆盖原工程；"
    "新工程第一次保存不创建历史。关闭窗口时有未保存修改会询问。最近5个工程和停靠布局保留在本机设置中。";
constexpr const char* kLayoutText =
    "标准适合日常组态；参数优先扩大右侧属性；宽画布适合图形化页面。布局只保存在本机，运行页面保持独立布局。 ";
constexpr const char* kVisionText =
    "视觉连接中绑定工程后，可选择流程和算子图像、订阅数据与控制流程。HMI不占用相机；"
    "通信失效的安全保护仍须由PLC承担。本版本仅供本地验证。";

bool DrawProjectControls(const WorkbenchSettingsWindowContext& context) {
    HmiWorkbenchSettings& settings = context.settings;
    // The number fields keep a width of their own, so their labels and the history button beside
    // the second stay inside the window whatever its width.
    const float number_width = ImGui::GetFontSize() * kNumberFieldEms;
    bool edited = ImGui::Checkbox("修改后自动保存", &settings.auto_save);
    ImGui::SetNextItemWidth(number_width);
    // The typed number lands in the settings unclamped. The edited flag makes the window call
    // StoreProjectSettings later in the same frame, which brings it into range.
    edited |= ImGui::InputInt("静置时间 (分钟)", &settings.auto_save_minutes, 1, 100);
    edited |= ImGui::Checkbox("保存前创建可恢复版本", &settings.versioned_backups);
    // Switching versions off only greys out the count; its value is kept for when they are
    // switched on again.
    ImGui::BeginDisabled(!settings.versioned_backups);
    ImGui::SetNextItemWidth(number_width);
    edited |= ImGui::InputInt("保留版本数", &settings.version_retention, 1, 100);
    ImGui::EndDisabled();
    return edited;
}

int DrawLayoutChoices(const WorkbenchSettingsWindowContext& context) {
    ImGui::Separator();
    ImGui::TextUnformatted("编辑布局（仅本机）");
    static constexpr const char* kPresets[] = {"标准", "参数优先", "宽画布", "自定义"};
    int picked = -1;
    ImGui::BeginDisabled(!context.editor_view);
    for (int preset = 0; preset < 4; ++preset) {
        if (preset > 0) ImGui::SameLine();
        // A click on the preset already selected counts as a pick as well, so it is written and
        // returned again and a dragged layout can be reset.
        if (ImGui::RadioButton(kPresets[preset], context.settings.editor_layout_preset == preset)) picked = preset;
        if (preset == 3 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("自定义保留当前拖动后的停靠布局；不会修改工程或设备参数。");
        }
    }
    ImGui::EndDisabled();
    if (picked < 0) return -1;
    context.settings.editor_layout_preset = picked;
    WriteEditorLayoutPreset(context.settings_file, picked);
    return picked;
}

}  // namespace

void StoreProjectSettings(const WorkbenchSettingsWindowContext& context) {
    HmiWorkbenchSettings& settings = context.settings;
    // Clamping comes before the policy and the file are updated, so both get the same valid
    // numbers: 500 minutes becomes 120, and 0 versions becomes 1.
    settings.auto_save_minutes = std::clamp(settings.auto_save_minutes, 1, 120);
    settings.version_retention = std::clamp(settings.version_retention, 1, 50);
    context.backup.enabled = settings.versioned_backups;
    context.backup.keep = settings.version_retention;
    WriteProjectSettings(context.settings_file, settings);
}

bool OpenProjectHistoryFolder(const std::filesystem::path& project_path,
                              const std::function<bool(const std::filesystem::path&)>& open_folder) {
    const std::filesystem::path folder = ProjectHistoryFolder(project_path);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The result of create_directories is not used because it is false for a folder that already
    // exists. The error code and the directory check decide instead.
    if (error || !std::filesystem::is_directory(folder, error)) return false;
    return open_folder && open_folder(folder);
}

WorkbenchSettingsOutcome DrawWorkbenchSettingsWindow(const WorkbenchSettingsWindowContext& context) {
    WorkbenchSettingsOutcome outcome;
    if (!context.open || !context.engineer) return outcome;
    // Height fitted to the contents when the window first shows.
    ImGui::SetNextWindowSize(ImVec2(kFirstWidth, 0.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("工作台设置", &context.open)) {
        // ImGui requires End after Begin even when Begin returns false for a collapsed window.
        ImGui::End();
        return outcome;
    }
    const bool edited = DrawProjectControls(context);
    if (!context.project_path.empty()) {
        // Puts the button beside the last control of DrawProjectControls, the version count, so a
        // control added after that one would move it.
        ImGui::SameLine();
        if (ImGui::SmallButton("打开工程历史")) OpenProjectHistoryFolder(context.project_path, context.open_folder);
    }
    // Drawn before this frame's own writes further down, so a failure they cause can show from the
    // next frame on.
    if (SettingsWriteFailed()) ImGui::TextUnformatted("设置保存失败，请检查目录写入权限。");
    WrappedText(kBackupText);
    if (edited) StoreProjectSettings(context);
    outcome.picked_layout_preset = DrawLayoutChoices(context);
    WrappedText(kLayoutText);
    WrappedText(kVisionText);
    ImGui::End();
    return outcome;
}
