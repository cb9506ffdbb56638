/*
 * Shows the launcher's messages, its yes/no question and its file chooser in one small window.
 * Each method first asks window_ for its device; when that is null, the same call goes to
 * fallback_, which writes to stderr and answers without asking. Otherwise the answer comes from
 * the box or chooser run on that device.
 */
#include "launcher/window_dialogs.h"

#include "window/file_dialogs.h"
#include "window/graphics_device.h"
#include "window/message_box.h"

namespace {

constexpr const char* kCaption = "Varodir HMI 运行";
constexpr const char* kSettingsCaption = "Varodir HMI 运行设置";

}  // namespace

WindowDialogs::WindowDialogs(std::filesystem::path data_folder)
    : window_(std::move(data_folder), kCaption, "AI.RididodRun") {}

void WindowDialogs::ShowMessage(const std::string& text, LauncherIcon icon) {
    GraphicsDevice* device = window_.Open();
    if (device == nullptr) return fallback_.ShowMessage(text, icon);
    MessageBoxRequest request;
    request.text = text;
    request.caption = kCaption;
    request.icon = icon == LauncherIcon::kError ? MessageBoxIcon::error : MessageBoxIcon::warning;
    ShowMessageBox(*device, request);
}

bool WindowDialogs::AskAutoStart(const std::string& question) {
    GraphicsDevice* device = window_.Open();
    if (device == nullptr) return fallback_.AskAutoStart(question);
    MessageBoxRequest request;
    request.text = question;
    request.caption = kSettingsCaption;
    request.buttons = MessageBoxButtons::yes_no;
    request.icon = MessageBoxIcon::question;
    // Only an explicit yes counts; any other result of the box leaves auto-start declined.
    return ShowMessageBox(*device, request) == MessageBoxAnswer::yes;
}

std::optional<std::filesystem::path> WindowDialogs::ChooseProjectFile() {
    GraphicsDevice* device = window_.Open();
    if (device == nullptr) return fallback_.ChooseProjectFile();
    // The chooser's project filter already offers only ".hmi" and ".hmi.json" files.
    const std::filesystem::path chosen = ChooseFile(*device, false, false, false);
    // An empty path means nothing was chosen; it becomes nullopt, the same answer the fallback
    // gives.
    if (chosen.empty()) return std::nullopt;
    return chosen;
}
