#include "launcher/window_dialogs.h"

#include <imgui.h>

#include "window/appearance_settings.h"
#include "window/file_dialogs.h"
#include "window/graphics_device.h"
#include "window/interface_font.h"
#include "window/message_box.h"
#include "window/theme_style.h"

namespace {

constexpr const char* kCaption = "Varodir HMI 运行";
constexpr const char* kSettingsCaption = "Varodir HMI 运行设置";

}  // namespace

WindowDialogs::WindowDialogs(std::filesystem::path program_folder) : program_folder_(std::move(program_folder)) {}

WindowDialogs::~WindowDialogs() {
    if (gui_ == nullptr) return;
    device_->ShutdownGui();
    ImGui::DestroyContext(gui_);
}

bool WindowDialogs::Open() {
    if (gui_ != nullptr) return true;
    if (failed_) return false;
    device_ = std::make_unique<GraphicsDevice>();
    WindowOptions window;
    window.title = kCaption;
    window.class_name = "AI.RididodRun";
    window.rect = {120, 80, 820, 580};
    window.texture_thread = false;  // its boxes show no pictures
    if (!device_->Create(window)) {
        failed_ = true;
        return false;
    }
    gui_ = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    LoadAppearanceSettings(program_folder_);
    ApplyThemeStyle();
    LoadInterfaceFont();
    device_->InitGui();
    return true;
}

void WindowDialogs::ShowMessage(const std::string& text, LauncherIcon icon) {
    if (!Open()) return fallback_.ShowMessage(text, icon);
    MessageBoxRequest request;
    request.text = text;
    request.caption = kCaption;
    request.icon = icon == LauncherIcon::kError ? MessageBoxIcon::error : MessageBoxIcon::warning;
    ShowMessageBox(*device_, request);
}

bool WindowDialogs::AskAutoStart(const std::string& question) {
    if (!Open()) return fallback_.AskAutoStart(question);
    MessageBoxRequest request;
    request.text = question;
    request.caption = kSettingsCaption;
    request.buttons = MessageBoxButtons::yes_no;
    request.icon = MessageBoxIcon::question;
    return ShowMessageBox(*device_, request) == MessageBoxAnswer::yes;
}

std::optional<std::filesystem::path> WindowDialogs::ChooseProjectFile() {
    if (!Open()) return fallback_.ChooseProjectFile();
    // The chooser's project filter already offers only ".hmi" and ".hmi.json" files.
    const std::filesystem::path chosen = ChooseFile(*device_, false, false, false);
    if (chosen.empty()) return std::nullopt;
    return chosen;
}
