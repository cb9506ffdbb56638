#pragma once

#include <filesystem>
#include <memory>

#include "launcher/launcher_dialogs.h"

class GraphicsDevice;
struct ImGuiContext;

// With a display: a small window of its own, opened at the first question, with the workbench's
// in-app message boxes and file chooser. When no window can be opened the answers of
// StandardErrorDialogs stand in.
class WindowDialogs : public LauncherDialogs {
public:
    explicit WindowDialogs(std::filesystem::path program_folder);
    ~WindowDialogs() override;

    void ShowMessage(const std::string& text, LauncherIcon icon) override;
    bool AskAutoStart(const std::string& question) override;
    std::optional<std::filesystem::path> ChooseProjectFile() override;

private:
    bool Open();

    std::filesystem::path program_folder_;
    std::unique_ptr<GraphicsDevice> device_;
    ImGuiContext* gui_ = nullptr;
    bool failed_ = false;
    StandardErrorDialogs fallback_;
};
