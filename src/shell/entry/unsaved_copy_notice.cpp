/*
 * Finds the project copies left in the data folder and words the notice that lists them. The
 * folder is opened once, and both it and its entries are checked through that held folder before a
 * copy is offered. The caller stores the returned newest time and passes it back as told_until at
 * the next start, which keeps copies already told from being listed again.
 */
#include "shell/entry/unsaved_copy_notice.h"

#include <algorithm>
#include <utility>

#include "model/logging/hmi_logger.h"
#include "platform/held_folder.h"
#include "platform/own_settings_file.h"

namespace {

// Only the last extension counts, so plant.hmi and plant.hmi.json both match. The comparison is
// case-sensitive: plant.HMI does not.
bool IsProjectCopy(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    return extension == ".hmi" || extension == ".json";
}

void Ignore(const std::filesystem::path& what, const std::string& problem) {
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Project",
                                "unsaved_copy_ignored: " + what.string() + " " + problem + "，不作为未保存副本");
}

}  // namespace

UnsavedCopies FindUnsavedCopies(const std::filesystem::path& data_folder, std::int64_t told_until) {
    const std::filesystem::path where = data_folder / "unsaved-projects";
    const hmi::platform::HeldFolder folder = hmi::platform::HeldFolder::Open(where);
    std::vector<std::string> names;
    if (!folder.IsOpen() || !folder.ListNames(names)) return {};
    // Offered as the user's own only what no other user can have put there.
    const std::string folder_problem = hmi::platform::SettingsFolderProblem(folder);
    if (!folder_problem.empty()) {
        Ignore(where, folder_problem);
        return {};
    }
    std::vector<std::pair<std::int64_t, std::filesystem::path>> found;
    for (const std::string& name : names) {
        if (!IsProjectCopy(name)) continue;
        const std::string problem = hmi::platform::SettingsEntryProblem(folder, name);
        if (!problem.empty()) {
            Ignore(where / name, problem);
            continue;
        }
        const hmi::platform::EntryStatus status = folder.StatusOf(name);
        if (status.kind != hmi::platform::EntryKind::kFile) continue;
        // Cut to whole seconds, the unit in which newest is returned: 1700000000900000000 ns
        // becomes 1700000000. The newest copy already told then equals told_until, and the strict
        // comparison leaves it out.
        const std::int64_t seconds = status.modified_ns / 1000000000;
        if (seconds > told_until) found.emplace_back(seconds, where / name);
    }
    // Pairs sort by time, then by path within the same second, so the last one holds the newest
    // time.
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
