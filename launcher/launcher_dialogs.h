#pragma once

#include <filesystem>
#include <optional>
#include <string>

enum class LauncherIcon { kError, kWarning };

// The launcher's only conversation with the operator.
class LauncherDialogs {
public:
    virtual ~LauncherDialogs() = default;
    // Caption "Varodir HMI 运行".
    virtual void ShowMessage(const std::string& text, LauncherIcon icon) = 0;
    // The auto-start question (caption "Varodir HMI 运行设置"): true for Yes.
    virtual bool AskAutoStart(const std::string& question) = 0;
    // An existing HMI project chosen by the operator, or nothing when cancelled.
    virtual std::optional<std::filesystem::path> ChooseProjectFile() = 0;
    // Whether ChooseProjectFile can ask anyone at all.
    virtual bool CanChooseProjectFile() const { return true; }
};

// Without a display: messages go to standard error and the picker counts as cancelled.
class StandardErrorDialogs : public LauncherDialogs {
public:
    void ShowMessage(const std::string& text, LauncherIcon icon) override;
    bool AskAutoStart(const std::string& question) override;
    std::optional<std::filesystem::path> ChooseProjectFile() override;
    bool CanChooseProjectFile() const override { return false; }
};
