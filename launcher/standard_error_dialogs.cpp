/*
 * Stands in where no window opens: messages and a hint to use --project go to stderr, auto-start
 * is declined and no project is chosen.
 */
#include <cstdio>

#include "launcher/launcher_dialogs.h"

void StandardErrorDialogs::ShowMessage(const std::string& text, LauncherIcon icon) {
    std::fprintf(stderr, "Varodir HMI 运行 [%s] %s\n", icon == LauncherIcon::kError ? "错误" : "警告", text.c_str());
}

bool StandardErrorDialogs::AskAutoStart(const std::string&) { return false; }

std::optional<std::filesystem::path> StandardErrorDialogs::ChooseProjectFile() {
    std::fputs("Varodir HMI 运行: 没有显示器，无法选择工程；请用 --project 指定工程。\n", stderr);
    return std::nullopt;
}
