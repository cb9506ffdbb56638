/*
 * Rescues the open project's changes when the usual save cannot take them, by writing a
 * time-stamped copy below the data folder. KeepUnsavedCopy runs the whole path: it picks a free
 * name with UnsavedCopyPath, holds the private folder, calls the supplied writer, and reports
 * either outcome through Tell. IsUnsavedCopy is the reverse check, telling from a path alone
 * whether a file lies among such copies.
 */
#include "shell/actions/unsaved_copy.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "model/logging/hmi_logger.h"
#include "platform/own_data_folder.h"
#include "platform/own_file.h"
#include "platform/own_folder_problem.h"

namespace {

// The result is 15 characters, eight date digits, a hyphen and six time digits, so it fits the
// buffer and sorts by time as plain text.
std::string LocalTimeStamp(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

void Tell(HmiLogLevel level, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    HmiLogger::Instance().Write(level, "HMI-Project", text);
}

}  // namespace

// Both paths are resolved first, so symbolic links and ".." cannot hide where the file lies; the
// file itself need not exist. A path that cannot be resolved counts as not being a copy.
bool IsUnsavedCopy(const std::filesystem::path& data_folder, const std::filesystem::path& file) {
    if (file.empty()) return false;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(data_folder / "unsaved-projects", error);
    if (error) return false;
    const std::filesystem::path where = std::filesystem::weakly_canonical(file, error);
    if (error) return false;
    // Compares whole path components: for the folder /d/unsaved-projects,
    // /d/unsaved-projects/x/a.hmi runs through every folder component and matches, while
    // /d/unsaved-projects-old/a.hmi differs at the last one. The folder itself is excluded.
    const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), where.begin(), where.end());
    return end == folder.end() && where != folder;
}

std::filesystem::path UnsavedCopyPath(const std::filesystem::path& data_folder, const std::filesystem::path& project,
                                      std::time_t now) {
    const std::filesystem::path folder = data_folder / "unsaved-projects";
    const std::string stem = project.empty() ? std::string("未命名") : project.stem().string();
    // Only an exact ".json" is kept; every other extension, and a project without a file, becomes
    // ".hmi".
    const std::string extension = project.extension() == ".json" ? ".json" : ".hmi";
    const std::string base = stem + "-未保存-" + LocalTimeStamp(now);
    std::filesystem::path copy = folder / (base + extension);
    std::error_code error;
    // The plain name is tried first, then "-2", "-3" and so on, which separates copies of one
    // project made within the same second.
    for (int n = 2; std::filesystem::exists(copy, error); ++n)
        copy = folder / (base + "-" + std::to_string(n) + extension);
    return copy;
}

bool KeepUnsavedCopy(const ProjectWriter& write, const std::filesystem::path& data_folder,
                     const std::filesystem::path& project, const std::string& why) {
    const std::string named = project.empty() ? std::string("未命名工程") : "工程 " + project.string();
    const std::filesystem::path copy = UnsavedCopyPath(data_folder, project, std::time(nullptr));
    // The user's alone whatever the umask: a copy may hold account digests, and the next start
    // offers it as the user's own.
    const hmi::platform::HeldFolder folder = hmi::platform::HoldPrivateDataFolder(data_folder, "unsaved-projects");
    std::string error;
    if (!folder.IsOpen()) {
        // The writer is not called when the folder could not be held; the reason goes into the
        // same error text that a failed write fills, so both end in the one report below.
        error = "文件夹" + hmi::platform::OwnFolderProblem(folder.error());
    } else if (write(copy, error, HmiBackupPolicy{false, 0})) {  // beside no project: no versions
        // The mode is set after the write because the writer is what creates the file.
        hmi::platform::OwnFile written(folder, copy.filename().string());
        written.SetPermissions(hmi::platform::kPrivateFileMode);
        Tell(HmiLogLevel::Warn, why + "：" + named + " 的未保存修改已另存为 " + copy.string() + "（原工程文件未改动）");
        return true;
    }
    Tell(HmiLogLevel::Error,
         why + "：" + named + " 的未保存修改无法另存到 " + copy.string() + "：" + error + "；这些修改已丢失");
    return false;
}
