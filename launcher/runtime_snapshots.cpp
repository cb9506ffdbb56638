#include "launcher/runtime_snapshots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "launcher/launch_options.h"
#include "launcher/snapshot_pictures.h"
#include "model/project/project_model.h"
#include "model/project_io/checked_project_read.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_file_limits.h"
#include "model/records/access_config.h"
#include "model/storage/project_picture_read.h"
#include "model/storage/sha256_hex.h"
#include "platform/held_folder.h"
#include "platform/monotonic_clock.h"
#include "platform/own_data_folder.h"
#include "platform/own_folder_problem.h"

namespace fs = std::filesystem;
using hmi::platform::EntryKind;
using hmi::platform::EntryStatus;
using hmi::platform::HeldFolder;
using hmi::platform::OwnFolderProblem;

namespace {

constexpr const char* kSnapshotPrefix = "snapshot-";
constexpr const char* kInUseName = "in-use.lock";
constexpr const char* kHistoryFolders[] = {"alarm_history", "action_history", "trend_history", "plant_link"};

constexpr const char* kFolderExists = "无法创建本地运行快照目录。";
constexpr const char* kDataFolderOpen = "本地数据目录他人可写或可被他人替换，未创建运行快照：";
constexpr const char* kHistoryFolderInvalid = "本地运行历史目录无效或为链接，未创建运行快照：";
constexpr const char* kCopyFailed = "无法复制工程或资源到本地运行快照。";
constexpr const char* kReferencesUnread = "无法读取快照工程的图片引用，未创建运行快照：";

std::atomic<unsigned long long> snapshot_sequence{0};

// The data folder, held only while no other user can change what its path leads to: every
// folder on the way lies where only its owner, this user or the system can change it, and no
// other user can move the folders made in it. A folder of this user that its group may write
// (made under umask 002) is closed to them, as the folders below it are. Nothing when refused.
// `setgid_problem` says why when a folder of this user would lose its setgid bit being closed.
HeldFolder HoldDataFolder(const fs::path& data_folder, std::string& setgid_problem) {
    HeldFolder data = HeldFolder::OpenOwnWay(data_folder);
    if (data.error() == ENOTSUP) setgid_problem = OwnFolderProblem(ENOTSUP);
    struct stat info {};
    if (!data.IsOpen() || ::fstat(data.descriptor(), &info) != 0) return {};
    constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
    const bool ours = info.st_uid == ::geteuid();
    if ((info.st_mode & kOthersWrite) == 0 && (ours || info.st_uid == 0)) return data;
    // In a sticky folder only their owner moves the folders made there, and those are ours.
    if ((info.st_mode & S_ISVTX) != 0 && (ours || info.st_uid == 0)) return data;
    if (!ours) return {};
    if (data.RestrictPermissions(07777 & ~kOthersWrite)) return data;
    if (errno == ENOTSUP) setgid_problem = hmi::platform::SetgidFolderProblem(data.group());
    return {};
}

// The copied file as read to find its pictures: no role is held, nothing is edited.
class ReadProject : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return false; }
};

// The picture places the copied file names; false with the reason when it cannot be read or a
// reference leaves the project's folder.
bool PicturePlacesOf(const fs::path& copied_project, std::vector<PicturePlace>& places, std::string& reason) {
    ReadProject model;
    HmiAccessConfig access;
    std::string error;
    if (!ReadCheckedProjectFile(model, access, copied_project, error)) {
        reason = kReferencesUnread + error;
        return false;
    }
    return RelativePicturePlaces(ProjectImageReferences(model), places, reason);
}

// One history folder per source project, named readably and kept apart by its path's digest.
std::string HistoryFolderNameOf(const fs::path& source) {
    const std::string path = source.string();
    const std::string digest = Sha256Hex(std::vector<char>(path.begin(), path.end())).substr(0, 16);
    if (digest.empty()) throw fs::filesystem_error("no digest", std::make_error_code(std::errc::io_error));
    return source.filename().string() + "-" + digest;
}

// Whether a hold of a folder of ours refused what stands at the name, rather than failed to make it.
bool RefusedWhatIsThere(int error) { return error == EPERM || error == ELOOP || error == ENOTDIR || error == ENOTSUP; }

// The history folder `name` below `parent`, made when missing; when it cannot be held, `reason`
// names its path `where` and why, told from the hold's own result.
HeldFolder HoldHistoryFolder(const HeldFolder& parent, const std::string& name, const fs::path& where,
                             hmi::platform::FoldersMadeOnTheWay& made, std::string& reason) {
    HeldFolder folder = made.OpenOwnFolder(parent, name, kSnapshotFolderMode);
    if (folder.IsOpen()) return folder;
    reason = kHistoryFolderInvalid + where.string() +
             (RefusedWhatIsThere(folder.error()) ? OwnFolderProblem(folder) : std::string("无法创建"));
    return folder;
}

// Makes the snapshot's links to the source's history folders, each made below the data folder
// without following a link; false with the reason when one of them cannot be held.
bool LinkHistoryFolders(const fs::path& source, const HeldFolder& data, const fs::path& data_folder,
                        const HeldFolder& snapshot, hmi::platform::FoldersMadeOnTheWay& made, std::string& reason) {
    const std::string own = HistoryFolderNameOf(source);
    const fs::path all_path = data_folder / "runtime-history";
    const HeldFolder all = HoldHistoryFolder(data, "runtime-history", all_path, made, reason);
    if (!all.IsOpen()) return false;
    const HeldFolder history = HoldHistoryFolder(all, own, all_path / own, made, reason);
    if (!history.IsOpen()) return false;
    for (const char* name : kHistoryFolders) {
        const fs::path target = all_path / own / name;
        if (!HoldHistoryFolder(history, name, target, made, reason).IsOpen()) return false;
        if (::symlinkat(target.c_str(), snapshot.descriptor(), name) != 0)
            throw fs::filesystem_error("history link", std::error_code(errno, std::generic_category()));
    }
    return true;
}

bool IsHeldByARuntime(const HeldFolder& snapshot) {
    const int fd = ::openat(snapshot.descriptor(), kInUseName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

fs::path SnapshotInUseFile(const fs::path& snapshot_folder) { return snapshot_folder / kInUseName; }

// Every folder below the data folder is held open and reached without following a link, so no
// copy can be turned elsewhere, and a refused snapshot removes only the folder it made, wherever
// it was moved. The path handed on leads where no other user can change it.
bool CreateRuntimeSnapshot(const fs::path& source, unsigned project_owner, const fs::path& data_folder,
                           fs::path& project_path, std::string& reason) {
    try {
        std::error_code error;
        hmi::platform::CreateOwnFolders(data_folder, hmi::platform::kDataFolderMode, error);
        if (error) throw fs::filesystem_error("data folder", error);
        const fs::path data_path = fs::canonical(data_folder);
        std::string setgid_problem;
        const HeldFolder data = HoldDataFolder(data_path, setgid_problem);
        if (!data.IsOpen()) {
            reason = (setgid_problem.empty() ? std::string(kDataFolderOpen)
                                             : "本地数据目录" + setgid_problem + "，未创建运行快照：") +
                     data_path.string();
            return false;
        }
        // Declared first so that it goes last: the snapshot folder goes before the folders above it.
        hmi::platform::FoldersMadeOnTheWay made_on_the_way;
        const HeldFolder root = made_on_the_way.OpenOwnFolder(data, "runtime-snapshots", kSnapshotFolderMode);
        if (!root.IsOpen()) {
            // A folder there that is not ours to use says why; one that could not be made is the
            // plain failure to make it.
            reason = RefusedWhatIsThere(root.error())
                         ? "本地运行快照目录" + OwnFolderProblem(root) + "，未创建运行快照。"
                         : kFolderExists;
            return false;
        }
        hmi::platform::MadeFolder made;
        if (!made.Create(root,
                         kSnapshotPrefix + std::to_string(::getpid()) + "-" +
                             std::to_string(hmi::platform::MonotonicMilliseconds()) + "-" +
                             std::to_string(snapshot_sequence.fetch_add(1)),
                         kSnapshotFolderMode)) {
            reason = kFolderExists;
            return false;
        }
        const HeldFolder& folder = made.folder();
        const std::string project = IsHmiJsonProjectPath(source) ? "project.hmi.json" : "project.hmi";
        const fs::path snapshot_project = data_path / "runtime-snapshots" / made.name() / project;
        // Taken by the rule the pictures are taken by, on the account of the project's owner; the
        // copy is made of the bytes read so, never of the name read again.
        ProjectPictureRead file = ReadProjectFileByRule(source, project_owner, kMaxProjectFileBytes);
        if (file.status != ProjectPictureStatus::kRead) {
            reason = ProjectFileRefusal(file, source);
            return false;
        }
        hmi::platform::MadeFile copy;
        if (!copy.Create(folder, project, SnapshotCopyMode(file.mode)) ||
            !copy.Write(file.bytes.data(), file.bytes.size()) || !copy.Close())
            throw std::runtime_error("project copy");
        copy.Keep();
        // The pictures are those the copied bytes name, found below the source's folder.
        std::vector<PicturePlace> places;
        if (!PicturePlacesOf(snapshot_project, places, reason)) return false;
        std::vector<std::string> project_folder = StepsFromRoot(source);
        if (project_folder.empty()) throw std::runtime_error("project folder");
        project_folder.pop_back();
        const std::string refusal = CopySnapshotPictures(project_folder, project_owner, places, folder);
        if (!refusal.empty()) {
            reason = refusal;
            return false;
        }
        if (!LinkHistoryFolders(source, data, data_path, folder, made_on_the_way, reason)) return false;
        hmi::platform::MadeFile in_use;
        if (!in_use.Create(folder, kInUseName, 0644)) throw std::runtime_error("in-use file");
        in_use.Keep();
        project_path = snapshot_project;
        made.Keep();
        made_on_the_way.Keep();
        return true;
    } catch (const std::exception&) {
        reason = kCopyFailed;
        return false;
    }
}

// Looked at and removed below the held folder, never by a path: it works without /proc too.
void PruneRuntimeSnapshots(const fs::path& data_folder) {
    try {
        const HeldFolder data = HeldFolder::Open(data_folder);
        const HeldFolder held = data.IsOpen() ? data.OpenFolder("runtime-snapshots") : HeldFolder();
        // Only in a folder no one else can change: a snapshot there is one the launcher made.
        if (!held.IsOpen() || !held.OnlyOwnerWrites()) return;
        std::vector<std::string> names;
        if (!held.ListNames(names)) return;
        struct Snapshot {
            std::string name;
            std::int64_t written_ns;
        };
        std::vector<Snapshot> snapshots;
        for (const std::string& name : names) {
            if (name.rfind(kSnapshotPrefix, 0) != 0) continue;
            // Another user's folder, left from when the folder was open, is neither counted nor removed.
            const EntryStatus status = held.StatusOf(name);
            if (status.kind == EntryKind::kFolder && status.ours) snapshots.push_back({name, status.modified_ns});
        }
        std::sort(snapshots.begin(), snapshots.end(),
                  [](const Snapshot& a, const Snapshot& b) { return a.written_ns > b.written_ns; });
        for (std::size_t i = kRetainedSnapshots; i < snapshots.size(); ++i) {
            const HeldFolder snapshot = held.OpenFolder(snapshots[i].name);
            if (!snapshot.IsOpen() || IsHeldByARuntime(snapshot)) continue;
            held.RemoveTree(snapshot, snapshots[i].name);
        }
    } catch (...) {
    }
}
