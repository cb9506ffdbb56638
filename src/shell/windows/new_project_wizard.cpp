/*
 * Runs the modal wizard that gathers template, canvas and theme, then replaces the project on
 * confirmation. The drawing functions write only into the caller's state, and CreateWizardProject
 * applies the choices through the context's references. The open flag leads and the popup follows
 * it: setting it opens the popup, clearing it closes it. A failed creation leaves the flag set, so
 * the choices stay on screen for another try.
 */
#include "shell/windows/new_project_wizard.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <imgui.h>

#include "app/runtime_hmi.h"
#include "window/appearance_settings.h"

namespace {

constexpr const char* kWizardTitle = "新建工程向导";

struct TemplateRow {
    const char* label;
    const char* tooltip;
};

// A row's position is the template index passed to CreateProjectOnCanvas, so reordering rows
// changes what each label creates.
constexpr TemplateRow kTemplates[] = {
    {"空白工程", "一个空白页面，适合完全自行组态。"},
    {"产线总览", "运行状态、产量、合格率、参数页面和内部演示变量。"},
    {"视觉检测", "在产线总览基础上加入视觉实时图占位和报警摘要；需后续显式绑定视觉工程。"},
    {"设备控制", "适合作为 PLC/设备控制组态起点；不包含真实 PLC 地址或写入许可。"},
};

struct ResolutionRow {
    const char* label;
    CanvasSize size;
};

// Sizes are stored in landscape; portrait is applied later in WizardCanvasSize. Choices refer to a
// row by position.
constexpr ResolutionRow kResolutions[] = {
    {"1280 × 720 · Windows / 工业平板", {1280.0f, 720.0f}},
    {"1024 × 600 · 宽屏触摸屏", {1024.0f, 600.0f}},
    {"800 × 480 · 标准 HMI", {800.0f, 480.0f}},
    {"1920 × 1080 · 全高清 Windows", {1920.0f, 1080.0f}},
};

constexpr int kResolutionCount = static_cast<int>(std::size(kResolutions));

void SeparatorTitle(const char* title) {
    ImGui::Separator();
    ImGui::TextUnformatted(title);
}

void DrawTemplateRows(NewProjectWizardChoices& choices) {
    SeparatorTitle("1. 起始布局");
    for (int index = 0; index < static_cast<int>(std::size(kTemplates)); ++index) {
        if (ImGui::Selectable(kTemplates[index].label, choices.template_index == index, 0, ImVec2(500.0f, 30.0f))) {
            choices.template_index = index;
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kTemplates[index].tooltip);
    }
}

void DrawTarget(NewProjectWizardChoices& choices) {
    SeparatorTitle("2. 运行目标");
    // Clamped before it indexes the table for the preview label: -1 becomes 0 and 9 becomes 3.
    choices.resolution_index = std::clamp(choices.resolution_index, 0, kResolutionCount - 1);
    ImGui::SetNextItemWidth(500.0f);
    if (ImGui::BeginCombo("画布分辨率", kResolutions[choices.resolution_index].label)) {
        for (int index = 0; index < kResolutionCount; ++index) {
            if (ImGui::Selectable(kResolutions[index].label, choices.resolution_index == index)) {
                choices.resolution_index = index;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::Checkbox("竖屏方向", &choices.portrait);
    ImGui::SameLine();
    ImGui::Checkbox("页面跟随编辑器主题", &choices.follow_theme);
    if (choices.portrait) ImGui::TextDisabled("竖屏保持控件比例并居中；创建后可用对齐、网格继续调整布局。");
}

void DrawTheme(NewProjectWizardChoices& choices) {
    SeparatorTitle("3. 编辑器外观（仅本机）");
    ImGui::SetNextItemWidth(220.0f);
    // The entries are separated by zero characters and must keep the order of the appearance
    // presets, since the index is later copied into the preset.
    ImGui::Combo("主题", &choices.theme_index, "商务灰蓝\0深灰专业\0夜间低亮\0");
    ImGui::TextDisabled("页面背景是否随主题保存，由上方“页面跟随编辑器主题”控制。");
}

void DrawWizardContents(NewProjectWizardState& state, const NewProjectWizardContext& context) {
    ImGui::TextUnformatted("新建 HMI 组态工程");
    ImGui::TextDisabled("模板只使用内部演示变量；不会连接 PLC、相机或视觉工程。");
    DrawTemplateRows(state.choices);
    DrawTarget(state.choices);
    DrawTheme(state.choices);
    ImGui::Separator();
    // CreateWizardProject runs only in the frame of the click, and the wizard closes only if it
    // returns true.
    if (ImGui::Button("创建", ImVec2(100.0f, 30.0f)) && CreateWizardProject(state.choices, context)) {
        state.open = false;
    }
    ImGui::SameLine();
    if (ImGui::Button("取消", ImVec2(100.0f, 30.0f))) state.open = false;
}

}  // namespace

CanvasSize WizardCanvasSize(const NewProjectWizardChoices& choices) {
    // Clamped here as well, because a caller may come without the wizard having been drawn. The
    // row is copied, so the swap leaves the table alone: 1024 × 600 in portrait gives 600 × 1024.
    CanvasSize size = kResolutions[std::clamp(choices.resolution_index, 0, kResolutionCount - 1)].size;
    if (choices.portrait) std::swap(size.width, size.height);
    return size;
}

bool CreateWizardProject(const NewProjectWizardChoices& choices, const NewProjectWizardContext& context) {
    const CanvasSize size = WizardCanvasSize(choices);
    // Running is switched off in both the shell's flag and the HMI before the project is replaced.
    // It is not switched back on, even when creation fails.
    context.running = false;
    context.hmi.SetRunning(false);
    if (!context.hmi.CreateProjectOnCanvas(choices.template_index, size.width, size.height, choices.follow_theme,
                                           context.notice)) {
        return false;
    }
    // Reached only after the project was created, so a failure leaves the appearance as it was.
    // The settings are just marked as changed here; this function does not save them.
    HmiAppearanceSettings& appearance = AppearanceSettings();
    appearance.preset = std::clamp(choices.theme_index, 0, 2);
    appearance.custom = false;
    MarkAppearanceChanged();
    context.changed = true;
    return true;
}

void DrawNewProjectWizard(NewProjectWizardState& state, const NewProjectWizardContext& context) {
    // A wizard left open through an idle logout must not let the next user replace the project.
    if (!context.hmi.HasEngineerRole()) state.open = false;
    // The flag may be set anywhere in the shell, so the popup is opened here, and only if it is
    // not open yet.
    if (state.open && !ImGui::IsPopupOpen(kWizardTitle)) ImGui::OpenPopup(kWizardTitle);
    if (!ImGui::BeginPopupModal(kWizardTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // If the role check above cleared the flag, no contents are drawn, so the create button cannot
    // be clicked in that last frame.
    if (state.open) DrawWizardContents(state, context);
    // Tested again because the contents may have just cleared the flag. ImGui closes the current
    // popup only from between its begin and end calls.
    if (!state.open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
