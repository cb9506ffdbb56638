/*
 * Edits the shared appearance settings in place and has them saved once the user lets go of the
 * control. DrawControls works directly on the object it is given and only reports whether
 * something changed; DrawAppearanceWindow turns that report into a mark and later a save. A failed
 * save is shown in the window itself.
 */
#include "shell/windows/appearance_window.h"

#include <imgui.h>

#include <string>

#include "window/appearance_settings.h"
#include "window/wrapped_text.h"

namespace {

constexpr const char* kSharedThemeText =
    "视觉与HMI共用这套主题。面板、弹窗、菜单和属性随底色调整。设置仅保存在本机，不改变工程内已经指定的控件颜色、"
    "图片和位置。另一个已打开的独立窗口重启后读取设置。";
constexpr const char* kPageThemeText =
    "页面背景可在页面属性勾选“跟随界面主题”；旧工程默认保留原配色。夜间主题不会修改采集图像或检测数据。";

bool DrawControls(HmiAppearanceSettings& settings) {
    bool changed = false;
    if (ImGui::Combo("界面样式", &settings.preset, "B · 灰蓝工程\0B · 深灰工程\0B · 夜间低亮\0")) {
        // Picking a preset drops the custom background; the checkbox below already shows it
        // cleared in this frame.
        settings.custom = false;
        changed = true;
    }
    // Unlike ||, the |= still calls the widget when changed is already true, so the control is
    // drawn in that frame too.
    changed |= ImGui::Checkbox("自定义界面底色", &settings.custom);
    if (settings.custom) {
        ImVec4 color = ImGui::ColorConvertU32ToFloat4(settings.background);
        if (ImGui::ColorEdit3("背景颜色", &color.x, ImGuiColorEditFlags_NoInputs)) {
            // ColorEdit3 edits three channels only; alpha is set to 1 so that an edited background
            // is stored opaque.
            color.w = 1.0f;
            settings.background = ImGui::ColorConvertFloat4ToU32(color);
            changed = true;
        }
    }
    // Clamped for a Ctrl+click typed value too: a scale of 0 would leave no readable text.
    changed |= ImGui::SliderFloat("界面字号", &settings.scale, 0.85f, 1.25f, "%.2fx", ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::Button("恢复灰蓝默认")) {
        RestoreDefaultAppearance(settings);
        changed = true;
    }
    return changed;
}

}  // namespace

// Assigns a whole new object, so each field returns to its default, including fields added later.
void RestoreDefaultAppearance(HmiAppearanceSettings& settings) { settings = HmiAppearanceSettings(); }

void DrawAppearanceWindow() {
    bool& open = AppearanceWindowOpen();
    if (!open) return;
    ImGui::SetNextWindowSize(ImVec2(500.0f, 380.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("外观与主题", &open)) {
        ImGui::End();
        return;
    }
    if (DrawControls(AppearanceSettings())) MarkAppearanceChanged();
    ImGui::Separator();
    WrappedText(kSharedThemeText);
    WrappedText(kPageThemeText);
    // Asked in each visible frame, not just after a change, because a drag's last change and its
    // release can fall in different frames.
    if (!ImGui::IsAnyItemActive()) SaveChangedAppearance();
    // The file is named: the folder to look at is the user's own, wherever the program lies.
    if (AppearanceSaveFailed()) {
        const std::string text = "外观保存失败，无法写入 " + AppearanceFilePath().string() + "。";
        ImGui::TextUnformatted(text.c_str());
    }
    ImGui::End();
}
