#include "model/storage/project_history.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "model/logging/hmi_logger.h"
#include "model/storage/asset_limits.h"
#include "model/storage/history_manifest.h"
#include "model/storage/history_version_match.h"
#include "model/storage/history_version_name.h"
#include "model/storage/history_versions.h"
#include "model/storage/project_picture_read.h"
#include "model/storage/project_side_folders.h"
#include "platform/file_permissions.h"
#include "platform/own_file.h"
#include "platform/own_folder_problem.h"

namespace fs = std::filesystem;
using hmi::platform::HeldFolder;
using hmi::platform::MadeFile;
using hmi::platform::MadeFolder;
using hmi::platform::OwnFile;
using hmi::platform::OwnFolderProblem;

namespace {

// A version is never more open than the project file it copies, and only this user may change
// what is in its folders.
struct VersionPermissions {
    unsigned file;
    unsigned folder;
};

// The project's asset folder: absent, held, or refused with `message`.
struct AssetSource {
    bool present = false;
    HeldFolder folder;
};

bool HoldAssets(const HeldFolder& project_folder, const std::string& assets_name, AssetSource& assets,
                std::string& message) {
    // Copied only from a real folder of this user held open, never through a link in its place.
    assets.folder = HoldSideFolder(project_folder, assets_name);
    assets.present = assets.folder.IsOpen();
    if (assets.present || assets.folder.error() == ENOENT) return true;
    message = "工程资源目录" + OwnFolderProblem(assets.folder);
    return false;
}

bool CopyAssetFolder(const HeldFolder& assets, const std::string& assets_name, const HeldFolder& version,
                     const VersionPermissions& permissions, std::string& message) {
    const HeldFolder copy = version.CreateFolder(assets_name, permissions.folder);
    if (!copy.IsOpen() || !copy.RestrictPermissions(permissions.folder)) {
        message = "历史资源目录不可创建";
        return false;
    }
    std::vector<std::string> names;
    if (!assets.ListNames(names)) {
        message = "工程资源目录无法枚举";
        return false;
    }
    std::uintmax_t count = 0;
    std::uintmax_t total = 0;
    for (const std::string& name : names) {
        if (++count > kMaxAssetFolderFiles) {
            message = "工程资源超出安全限制";
            return false;
        }
        // The listing only tells the name: what is copied is what is opened there, without
        // following a link, and checked on its descriptor.
        const OwnFile source(assets, name);
        if (source.error() == EPERM) {
            message = "工程资源目录中的 " + name + " 属于其他用户，不能复制进历史版本：请确认工程不需要它后将其移出 " +
                      assets_name + "，再保存";
            return false;
        }
        if (source.error() == ELOOP || source.error() == EINVAL || source.error() == ENXIO) {
            message = "工程资源包含链接或非常规文件";
            return false;
        }
        MadeFile file;
        if (!source.IsOpen() || !file.Create(copy, name) || !file.SetMode(permissions.file)) {
            message = "工程资源无法复制到历史版本";
            return false;
        }
        const std::uintmax_t room = std::min<std::uintmax_t>(kMaxAssetFileBytes, kMaxAssetFolderBytes - total);
        std::vector<char> bytes;
        if (source.size() > room) {
            message = "工程资源超出安全限制";
            return false;
        }
        if (!source.ReadAll(bytes, room)) {
            message = source.size() < room ? "工程资源无法复制到历史版本" : "工程资源超出安全限制";
            return false;
        }
        // A stored picture rewritten in place is refused by name, never copied.
        if (!MatchesContentAddress(name, bytes)) {
            message = "工程图片内容与其文件名中的校验值不符：" + name;
            return false;
        }
        if (!file.Write(bytes.data(), bytes.size()) || !file.Sync() || !file.Close()) {
            message = "工程资源无法复制到历史版本";
            return false;
        }
        total += bytes.size();
        file.Keep();
    }
    if (!copy.Sync()) HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Project", "save_not_durable: history assets");
    return true;
}

bool WriteManifest(const HeldFolder& version, const std::string& project_name, unsigned permissions) {
    const std::string text = HistoryManifestText(project_name);
    MadeFile manifest;
    if (!manifest.Create(version, kHistoryManifestName) || !manifest.SetMode(permissions) ||
        !manifest.Write(text.data(), text.size()) || !manifest.Sync() || !manifest.Close())
        return false;
    manifest.Keep();
    return true;
}

bool Prune(const HeldFolder& history, int keep, const std::string& kept_version, std::string& message) {
    std::vector<HistoryVersionEntry> versions;
    if (!ListHistoryVersions(history, versions)) {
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
std::string IdenticalNewestVersion(const HeldFolder& history, const OwnFile& project, const std::string& project_name,
                                   const AssetSource& assets) {
    std::vector<HistoryVersionEntry> versions;
    if (!ListHistoryVersions(history, versions) || versions.empty()) return {};
    const std::string& newest = versions.front().name;
    const HeldFolder version = history.OpenFolder(newest);
    const bool same = version.IsOpen() && HistoryVersionMatchesProject(version, project.descriptor(), project_name,
                                                                       assets.present ? &assets.folder : nullptr);
    return same ? newest : std::string();
}

bool BuildAndCommitVersion(const HeldFolder& history, const OwnFile& project, const std::string& project_name,
                           const AssetSource& assets, const std::string& assets_name,
                           const VersionPermissions& permissions, std::string& version_name, std::string& message) {
    version_name = NextHistoryVersionName();
    // Removed with what it holds on every way out but the commit.
    MadeFolder temporary;
    if (!temporary.Create(history, "." + version_name + ".tmp", permissions.folder) ||
        !temporary.folder().RestrictPermissions(permissions.folder)) {
        message = "历史临时目录不可创建";
        return false;
    }
    const HeldFolder& version = temporary.folder();
    MadeFile copy;
    if (!copy.Create(version, project_name) || !copy.SetMode(permissions.file) ||
        !copy.CopyFromOpen(project.descriptor()) || !copy.Sync() || !copy.Close()) {
        message = "工程文件无法复制到历史版本";
        return false;
    }
    copy.Keep();
    if (assets.present && !CopyAssetFolder(assets.folder, assets_name, version, permissions, message)) return false;
    if (!WriteManifest(version, project_name, permissions.file)) {
        message = "历史清单写入失败";
        return false;
    }
    if (!version.Sync()) HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Project", "save_not_durable: version");
    if (!history.MoveWithoutReplacing(temporary.name(), version.identity(), history, version_name)) {
        message = "历史版本无法提交";
        return false;
    }
    temporary.Keep();
    if (!history.Sync()) HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Project", "save_not_durable: history");
    return true;
}

}  // namespace

bool CreateProjectHistoryVersion(const HeldFolder& project_folder, const std::string& project_name,
                                 const OwnFile& project, int keep, std::string& message) {
    message.clear();
    keep = std::clamp(keep, 1, 50);
    try {
        if (!project.IsOpen()) {
            message = ProjectFileProblem(project.error());
            return false;
        }
        // Group and others may read a version as they may read the project, never change it.
        const VersionPermissions permissions{
            project.permissions(),
            hmi::platform::FolderPermissionsFor(project.permissions()) & ~static_cast<unsigned>(022)};
        // Held open below the project's folder, never through a link, and only while this user
        // alone may change it: another user who can write the project's folder cannot turn the
        // versions, their pruning or the narrowing of modes elsewhere. Everything below is made,
        // filled, moded and renamed through these descriptors.
        // The pictures are held first: a refused folder leaves no new history folder behind.
        const std::string assets_name = ProjectAssetFolder(project_name).filename().string();
        AssetSource assets;
        if (!HoldAssets(project_folder, assets_name, assets, message)) return false;
        const std::string history_name = ProjectHistoryFolder(project_name).filename().string();
        // A history folder made here goes again, empty, on every way out but a kept version.
        hmi::platform::FoldersMadeOnTheWay made;
        const HeldFolder history = HoldSideFolder(project_folder, history_name, made);
        if (!history.IsOpen()) {
            message = "历史目录" + OwnFolderProblem(history);
            return false;
        }
        if (!history.RestrictPermissions(permissions.folder)) {
            message = "历史目录不可创建";
            return false;
        }
        std::string kept_version = IdenticalNewestVersion(history, project, project_name, assets);
        if (kept_version.empty() && !BuildAndCommitVersion(history, project, project_name, assets, assets_name,
                                                           permissions, kept_version, message))
            return false;
        made.Keep();
        return Prune(history, keep, kept_version, message);
    } catch (const std::exception&) {
        message = "历史版本目录不可写或路径无效";
        return false;
    }
}

bool CreateProjectHistoryVersion(const fs::path& project_file, int keep, std::string& message) {
    const HeldFolder folder =
        HeldFolder::Open(project_file.parent_path().empty() ? fs::path(".") : project_file.parent_path());
    if (!folder.IsOpen()) {
        message = ProjectFileProblem(ENOENT);
        return false;
    }
    const std::string name = project_file.filename().string();
    return CreateProjectHistoryVersion(folder, name, OwnFile(folder, name), keep, message);
}

std::string ProjectFileProblem(int error) {
    switch (error) {
    case ELOOP: return "工程文件是链接";
    case EPERM: return "工程文件不是当前用户的文件";
    case EACCES: return "工程文件无法读取";
    default: return "工程文件不存在或不是常规文件";
    }
}
