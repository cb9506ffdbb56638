#include "launcher/runtime_snapshots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include "launcher/launch_options.h"
#include "model/storage/sha256_hex.h"
#include "platform/held_folder.h"
#include "platform/monotonic_clock.h"

namespace fs = std::filesystem;
using hmi::platform::HeldFolder;

namespace {

constexpr const char* kSnapshotPrefix = "snapshot-";
constexpr const char* kInUseName = "in-use.lock";
// Only the user writes a snapshot folder, whatever the umask: the runtime follows the history
// links in it because nobody else could have put them there.
constexpr unsigned kSnapshotFolderMode = 0755;
constexpr const char* kHistoryFolders[] = {"alarm_history", "action_history", "trend_history"};

constexpr const char* kFolderExists = "无法创建本地运行快照目录。";
constexpr const char* kAssetsFolderInvalid = "工程资源目录无效或为链接，未创建运行快照。";
constexpr const char* kAssetNotRegular = "工程资源目录包含非普通文件，未创建运行快照。";
constexpr const char* kAssetsOverLimit = "工程资源数量或大小超过运行快照上限。";
constexpr const char* kHistoryFolderInvalid = "本地运行历史目录无效或为链接，未创建运行快照。";
constexpr const char* kCopyFailed = "无法复制工程或资源到本地运行快照。";

std::atomic<unsigned long long> snapshot_sequence{0};

fs::path AssetsFolderOf(const fs::path& project_file) {
    return project_file.parent_path() / (project_file.stem().string() + ".assets");
}

// Copies the flat assets folder within the limits into `snapshot_assets` of the snapshot; the
// reason on refusal, empty when copied. Each file is what is opened in the held folder without
// following a link, checked on its descriptor: a name exchanged after the listing is never
// copied through.
std::string CopyAssets(const fs::path& source_assets, const HeldFolder& snapshot, const std::string& snapshot_assets) {
    const HeldFolder project = HeldFolder::Open(source_assets.parent_path());
    const HeldFolder assets = project.IsOpen() ? project.OpenFolder(source_assets.filename().string()) : HeldFolder();
    if (!assets.IsOpen()) return kAssetsFolderInvalid;
    const HeldFolder copy = snapshot.CreateFolder(snapshot_assets, kSnapshotFolderMode);
    std::vector<std::string> names;
    if (!copy.IsOpen() || !assets.ListNames(names)) throw std::runtime_error("assets folder");
    std::size_t count = 0;
    std::uintmax_t total = 0;
    for (const std::string& name : names) {
        if (++count > kMaxSnapshotAssetFiles) return kAssetsOverLimit;
        hmi::platform::MadeFile file;
        if (!file.Create(copy, name, 0644)) throw std::runtime_error("asset copy");
        const bool copied = file.CopyFrom(
            assets, name, std::min<std::uintmax_t>(kMaxSnapshotAssetBytes, kMaxSnapshotAssetTotalBytes - total));
        if (!copied && (file.error() == ELOOP || file.error() == EINVAL || file.error() == ENXIO))
            return kAssetNotRegular;
        if (!copied && file.error() == EFBIG) return kAssetsOverLimit;
        if (!copied || !file.Close()) throw std::runtime_error("asset copy");
        total += file.copied();
        file.Keep();
    }
    return {};
}

// One history folder per source project, named readably and kept apart by its path's digest.
std::string HistoryFolderNameOf(const fs::path& source) {
    const std::string path = source.string();
    const std::string digest = Sha256Hex(std::vector<char>(path.begin(), path.end())).substr(0, 16);
    if (digest.empty()) throw fs::filesystem_error("no digest", std::make_error_code(std::errc::io_error));
    return source.filename().string() + "-" + digest;
}

// Makes the snapshot's links to the source's history folders, each made below the data folder
// without following a link; false when one of them is a link or no folder.
bool LinkHistoryFolders(const fs::path& source, const HeldFolder& data, const fs::path& data_folder,
                        const HeldFolder& snapshot) {
    const std::string own = HistoryFolderNameOf(source);
    const HeldFolder all = data.OpenOwnFolder("runtime-history", kSnapshotFolderMode);
    const HeldFolder history = all.IsOpen() ? all.OpenOwnFolder(own, kSnapshotFolderMode) : HeldFolder();
    if (!history.IsOpen()) return false;
    for (const char* name : kHistoryFolders) {
        if (!history.OpenOwnFolder(name, kSnapshotFolderMode).IsOpen()) return false;
        fs::create_directory_symlink(data_folder / "runtime-history" / own / name, snapshot.PathOf(name));
    }
    return true;
}

bool IsHeldByARuntime(const fs::path& snapshot_folder) {
    const int fd = ::open(SnapshotInUseFile(snapshot_folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

fs::path SnapshotInUseFile(const fs::path& snapshot_folder) { return snapshot_folder / kInUseName; }

// The data folder may be one that another user can write: every folder below it is held open and
// reached without following a link, so no copy can be turned elsewhere, and a refused snapshot
// removes only the folder it made, wherever it was moved.
bool CreateRuntimeSnapshot(const fs::path& source, const fs::path& data_folder, fs::path& project_path,
                           std::string& reason) {
    try {
        fs::create_directories(data_folder);
        const HeldFolder data = HeldFolder::Open(data_folder);
        if (!data.IsOpen()) throw fs::filesystem_error("data folder", std::make_error_code(std::errc::io_error));
        const HeldFolder root = data.OpenOwnFolder("runtime-snapshots", kSnapshotFolderMode);
        hmi::platform::MadeFolder made;
        if (!root.IsOpen() || !made.Create(root,
                                           kSnapshotPrefix + std::to_string(::getpid()) + "-" +
                                               std::to_string(hmi::platform::MonotonicMilliseconds()) + "-" +
                                               std::to_string(snapshot_sequence.fetch_add(1)),
                                           kSnapshotFolderMode)) {
            reason = kFolderExists;
            return false;
        }
        const HeldFolder& folder = made.folder();
        const std::string project = IsHmiJsonProjectPath(source) ? "project.hmi.json" : "project.hmi";
        fs::copy_file(source, folder.PathOf(project), fs::copy_options::none);
        const fs::path source_assets = AssetsFolderOf(source);
        if (fs::exists(fs::symlink_status(source_assets))) {
            // The assets keep their folder's name: the copied file refers to them by it.
            const std::string refusal = CopyAssets(source_assets, folder, source_assets.filename().string());
            if (!refusal.empty()) {
                reason = refusal;
                return false;
            }
        }
        if (!LinkHistoryFolders(source, data, data_folder, folder)) {
            reason = kHistoryFolderInvalid;
            return false;
        }
        hmi::platform::MadeFile in_use;
        if (!in_use.Create(folder, kInUseName, 0644)) throw std::runtime_error("in-use file");
        in_use.Keep();
        project_path = data_folder / "runtime-snapshots" / made.name() / project;
        made.Keep();
        return true;
    } catch (const std::exception&) {
        reason = kCopyFailed;
        return false;
    }
}

void PruneRuntimeSnapshots(const fs::path& data_folder) {
    try {
        const HeldFolder data = HeldFolder::Open(data_folder);
        const HeldFolder held = data.IsOpen() ? data.OpenFolder("runtime-snapshots") : HeldFolder();
        // Removed by path below it: only in a folder no one else can change.
        if (!held.IsOpen() || !held.OnlyOwnerWrites()) return;
        const fs::path root = held.PathOf();
        struct Snapshot {
            fs::path folder;
            fs::file_time_type written;
        };
        std::vector<Snapshot> snapshots;
        for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
            if (entry.is_symlink() || !entry.is_directory()) continue;
            if (entry.path().filename().string().rfind(kSnapshotPrefix, 0) != 0) continue;
            snapshots.push_back({entry.path(), entry.last_write_time()});
        }
        std::sort(snapshots.begin(), snapshots.end(),
                  [](const Snapshot& a, const Snapshot& b) { return a.written > b.written; });
        for (std::size_t i = kRetainedSnapshots; i < snapshots.size(); ++i) {
            if (IsHeldByARuntime(snapshots[i].folder)) continue;
            std::error_code ignored;
            fs::remove_all(snapshots[i].folder, ignored);
        }
    } catch (...) {
    }
}
