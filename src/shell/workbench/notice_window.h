#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Files a notice offers to open, each with a button of its own; they belong to the text they were
// told in and are offered only while the notice still shows it.
struct NoticeFileOffer {
    std::string told_in;
    std::vector<std::filesystem::path> files;
};

// The window "提示" that carries every message of the shell. Shown while the notice is not
// empty; "知道了" clears it. A newer message simply replaces the shown one, and its offer with
// it. A file's button "打开 <name>" hands it to `open_file`; without one the buttons are disabled.
void DrawNoticeWindow(std::string& notice, const NoticeFileOffer& offer,
                      const std::function<void(const std::filesystem::path&)>& open_file);
