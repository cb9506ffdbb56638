#include "shell/entry/unsaved_copy_notice.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace {

bool IsProjectCopy(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    return extension == ".hmi" || extension == ".json";
}

}  // namespace

UnsavedCopies FindUnsavedCopies(const std::filesystem::path& data_folder, std::int64_t told_until) {
    std::vector<std::pair<std::int64_t, std::filesystem::path>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(data_folder / "unsaved-projects", error)) {
        std::error_code status;
        if (!entry.is_regular_file(status) || !IsProjectCopy(entry.path())) continue;
        const auto written = entry.last_write_time(status);
        if (status) continue;
        const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::file_clock::to_sys(written).time_since_epoch())
                                         .count();
        if (seconds > told_until) found.emplace_back(seconds, entry.path());
    }
    std::sort(found.begin(), found.end());
    UnsavedCopies copies;
    if (!found.empty()) copies.newest = found.back().first;
    for (auto& [seconds, path] : found) copies.copies.push_back(std::move(path));
    return copies;
}

std::string UnsavedCopiesNotice(const std::vector<std::filesystem::path>& copies) {
    if (copies.empty()) return {};
    std::string text = "上次关闭时未能询问是否保存（显示连接已断开），未保存的修改已另存为：";
    for (const std::filesystem::path& copy : copies) {
        text += '\n';
        text += copy.string();
    }
    text += "\n可用下方的“打开”按钮或“文件 → 打开”打开副本，核对后保存：";
    text += "副本所在的数据文件夹不是工程的保存位置，保存时会询问保存到哪里。";
    return text;
}
