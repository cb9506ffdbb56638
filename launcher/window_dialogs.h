#pragma once

#include <filesystem>

#include "launcher/launcher_dialogs.h"
#include "window/box_window.h"

// With a display: a small window of its own, opened at the first question, with the workbench's
// in-app message boxes and file chooser. When no window can be opened the answers of
// StandardErrorDialogs stand in.
class WindowDialogs : public LauncherDialogs {
public:
    explicit WindowDialogs(std::filesystem::path data_folder);

    void ShowMessage(const std::string& text, LauncherIcon icon) override;
    bool AskAutoStart(const std::string& question) override;
    std::optional<std::filesystem::path> ChooseProjectFile() override;

private:
    BoxWindow window_;
    StandardErrorDialogs fallback_;
};
