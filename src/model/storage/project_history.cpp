#include "model/storage/project_history.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "model/logging/hmi_logger.h"
#include "model/storage/asset_limits.h"
#include "model/storage/durable_copy.h"
#include "model/storage/history_manifest.h"
#include "model/storage/history_version_match.h"
#include "model/storage/history_version_name.h"
#include "model/storage/history_versions.h"
#include "model/storage/project_side_folders.h"
#include "platform/file_commit.h"
#include "platform/file_permissions.h"
#include "platform/new_file.h"

namespace fs = std::filesystem;

namespace {

// The folder a version is assembled in; removed with its contents unless it was committed, also
// when an exception unwinds through the build.
class TemporaryVersionFolder {
public:
    explicit TemporaryVersionFolder(fs::path path) : path_(std::move(path)) {}
    TemporaryVersionFolder(const TemporaryVersionFolder&) = delete;
    TemporaryVersionFolder& operator=(const TemporaryVersionFolder&) = delete;
    ~TemporaryVersionFolder() {
        if (!created_) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

    // Only a folder this call made is ever removed again, never one that already had the name.
    bool Create() {
        std::error_code error;
        created_ = fs::create_directory(path_, error) && !error;
        return created_;
    }
    void Committed() { created_ = false; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool created_ = false;
};

// A version is never more open than the project file it copies.
struct VersionPermissions {
    unsigned file;
    unsigned folder;
};

bool CopyAssetFolder(const fs::path& project_file, const fs::path& version_folder,
                     const VersionPermissions& permissions, std::string& message) {
    const fs::path assets_path = ProjectAssetFolder(project_file);
    if (!SideFolderNameTaken(assets_path)) return true;
    // Copied only from a real folder held open, never through a link in its place.
    const hmi::platform::HeldFolder held = HoldSideFolder(assets_path, false);
    if (!held.IsOpen()) {
        message = "工程资源目录无效";
        return false;
    }
    const fs::path assets = held.PathOf();
    std::error_code error;
    const fs::path copy_folder = version_folder / assets_path.filename();
    if (!fs::create_directory(copy_folder, error) || error ||
        !hmi::platform::RestrictPermissions(copy_folder, permissions.folder)) {
        message = "历史资源目录不可创建";
        return false;
    }
    fs::directory_iterator it(assets, error);
    std::uintmax_t count = 0;
    std::uintmax_t total = 0;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code entry_error;
        const bool is_link = it->is_symlink(entry_error);
        const bool is_file = !entry_error && !is_link && it->is_regular_file(entry_error);
        if (entry_error || !is_file) {
            message = "工程资源包含链接或非常规文件";
            return false;
        }
        const std::uintmax_t size = it->file_size(entry_error);
        ++count;
        if (entry_error || size > kMaxAssetFileBytes || count > kMaxAssetFolderFiles ||
            size > kMaxAssetFolderBytes - total) {
            message = "工程资源超出安全限制";
            return false;
        }
        total += size;
        if (!CopyFileToNewDurably(it->path(), copy_folder / it->path().filename(), permissions.file)) {
            message = "工程资源无法复制到历史版本";
            return false;
        }
    }
    if (error) {
        message = "工程资源目录无法枚举";
        return false;
    }
    return true;
}

bool WriteManifest(const fs::path& project_file, const fs::path& version_folder, unsigned permissions) {
    const std::string text = HistoryManifestText(project_file);
    hmi::platform::NewFile manifest;
    return manifest.Create(version_folder / kHistoryManifestName) && manifest.SetPermissions(permissions) &&
           manifest.Write(text.data(), text.size()) && manifest.Sync() && manifest.Close();
}

bool Prune(const fs::path& history, int keep, const std::string& kept_version, std::string& message) {
    std::error_code error;
    const std::vector<HistoryVersionEntry> versions = ListHistoryVersions(history, error);
    if (error) {
        message = "历史版本无法整理";
        return false;
    }
    if (!PruneHistoryVersions(history, versions, keep, kept_version)) {
        message = "旧历史版本无法清理";
        return false;
    }
    return true;
}

// The newest version when it already holds the project's present state: a save over an
// unchanged file then makes no copy of it that would push older, distinct versions out.
std::string IdenticalNewestVersion(const fs::path& history, const fs::path& project_file) {
    std::error_code error;
    const std::vector<HistoryVersionEntry> versions = ListHistoryVersions(history, error);
    if (error || versions.empty()) return {};
    const std::string& newest = versions.front().name;
    return HistoryVersionMatchesProject(history / newest, project_file) ? newest : std::string();
}

bool BuildAndCommitVersion(const fs::path& project_file, const fs::path& history, const VersionPermissions& permissions,
                           std::string& version_name, std::string& message) {
    version_name = NextHistoryVersionName();
    TemporaryVersionFolder temporary(history / ("." + version_name + ".tmp"));
    if (!temporary.Create() || !hmi::platform::RestrictPermissions(temporary.path(), permissions.folder)) {
        message = "历史临时目录不可创建";
        return false;
    }
    if (!CopyFileToNewDurably(project_file, temporary.path() / project_file.filename(), permissions.file)) {
        message = "工程文件无法复制到历史版本";
        return false;
    }
    if (!CopyAssetFolder(project_file, temporary.path(), permissions, message)) return false;
    if (!WriteManifest(project_file, temporary.path(), permissions.file)) {
        message = "历史清单写入失败";
        return false;
    }
    std::string commit_error;
    if (!hmi::platform::CommitWithoutReplacing(temporary.path(), history / version_name, commit_error)) {
        message = "历史版本无法提交";
        return false;
    }
    temporary.Committed();
    if (!commit_error.empty()) {
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Project", "save_not_durable: " + commit_error);
    }
    return true;
}

}  // namespace

bool CreateProjectHistoryVersion(const fs::path& project_file, int keep, std::string& message) {
    message.clear();
    keep = std::clamp(keep, 1, 50);
    try {
        std::error_code error;
        const fs::file_status status = fs::status(project_file, error);
        if (error || !fs::is_regular_file(status)) {
            message = "工程文件不存在或不是常规文件";
            return false;
        }
        const std::optional<unsigned> file_permissions = hmi::platform::PermissionsOf(project_file);
        if (!file_permissions) {
            message = "工程文件不存在或不是常规文件";
            return false;
        }
        const VersionPermissions permissions{*file_permissions, hmi::platform::FolderPermissionsFor(*file_permissions)};
        // Held open below the project's folder, never through a link: another user who can write
        // that folder cannot turn the versions, their pruning or the narrowing of modes elsewhere.
        const hmi::platform::HeldFolder held = HoldSideFolder(ProjectHistoryFolder(project_file), true);
        const fs::path history = held.PathOf();
        if (!held.IsOpen() || !hmi::platform::RestrictPermissions(history, permissions.folder)) {
            message = "历史目录不可创建";
            return false;
        }
        std::string kept_version = IdenticalNewestVersion(history, project_file);
        if (kept_version.empty() && !BuildAndCommitVersion(project_file, history, permissions, kept_version, message)) {
            return false;
        }
        return Prune(history, keep, kept_version, message);
    } catch (const std::exception&) {
        message = "历史版本目录不可写或路径无效";
        return false;
    }
}
