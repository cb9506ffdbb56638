#include "launcher/runtime_snapshots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "launcher/launch_options.h"
#include "model/storage/sha256_hex.h"
#include "platform/monotonic_clock.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSnapshotPrefix = "snapshot-";
constexpr const char* kHistoryFolders[] = {"alarm_history", "action_history", "trend_history"};

constexpr const char* kFolderExists = "无法创建本地运行快照目录。";
constexpr const char* kAssetsFolderInvalid = "工程资源目录无效或为链接，未创建运行快照。";
constexpr const char* kAssetNotRegular = "工程资源目录包含非普通文件，未创建运行快照。";
constexpr const char* kAssetsOverLimit = "工程资源数量或大小超过运行快照上限。";
constexpr const char* kCopyFailed = "无法复制工程或资源到本地运行快照。";

std::atomic<unsigned long long> snapshot_sequence{0};

// Removes the new snapshot folder on every way out unless the snapshot was committed.
class SnapshotGuard {
public:
    explicit SnapshotGuard(fs::path folder) : folder_(std::move(folder)) {}
    ~SnapshotGuard() {
        if (committed_) return;
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    SnapshotGuard(const SnapshotGuard&) = delete;
    SnapshotGuard& operator=(const SnapshotGuard&) = delete;
    void Commit() { committed_ = true; }

private:
    fs::path folder_;
    bool committed_ = false;
};

fs::path AssetsFolderOf(const fs::path& project_file) {
    return project_file.parent_path() / (project_file.stem().string() + ".assets");
}

// Copies the flat assets folder within the limits; the reason on refusal, empty when copied.
std::string CopyAssets(const fs::path& source_assets, const fs::path& snapshot_assets) {
    const fs::file_status own = fs::symlink_status(source_assets);
    if (fs::is_symlink(own) || !fs::is_directory(fs::status(source_assets))) return kAssetsFolderInvalid;
    fs::create_directory(snapshot_assets);
    std::size_t count = 0;
    std::uintmax_t total = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(source_assets)) {
        if (entry.is_symlink() || !entry.is_regular_file()) return kAssetNotRegular;
        const std::uintmax_t size = entry.file_size();
        ++count;
        total += size;
        if (count > kMaxSnapshotAssetFiles || size > kMaxSnapshotAssetBytes || total > kMaxSnapshotAssetTotalBytes)
            return kAssetsOverLimit;
        fs::copy_file(entry.path(), snapshot_assets / entry.path().filename(), fs::copy_options::none);
    }
    return {};
}

// One history folder per source project, named readably and kept apart by its path's digest.
fs::path HistoryFolderOf(const fs::path& source, const fs::path& data_folder) {
    const std::string path = source.string();
    const std::string digest = Sha256Hex(std::vector<char>(path.begin(), path.end())).substr(0, 16);
    if (digest.empty()) throw fs::filesystem_error("no digest", std::make_error_code(std::errc::io_error));
    return data_folder / "runtime-history" / (source.filename().string() + "-" + digest);
}

void LinkHistoryFolders(const fs::path& source, const fs::path& data_folder, const fs::path& snapshot_folder) {
    const fs::path history = HistoryFolderOf(source, data_folder);
    for (const char* name : kHistoryFolders) {
        fs::create_directories(history / name);
        fs::create_directory_symlink(history / name, snapshot_folder / name);
    }
}

bool IsHeldByARuntime(const fs::path& snapshot_folder) {
    const int fd = ::open(SnapshotInUseFile(snapshot_folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

fs::path SnapshotInUseFile(const fs::path& snapshot_folder) { return snapshot_folder / "in-use.lock"; }

bool CreateRuntimeSnapshot(const fs::path& source, const fs::path& data_folder, fs::path& project_path,
                           std::string& reason) {
    try {
        const fs::path root = data_folder / "runtime-snapshots";
        fs::create_directories(root);
        const fs::path folder = root / (kSnapshotPrefix + std::to_string(::getpid()) + "-" +
                                        std::to_string(hmi::platform::MonotonicMilliseconds()) + "-" +
                                        std::to_string(snapshot_sequence.fetch_add(1)));
        if (!fs::create_directory(folder)) {
            reason = kFolderExists;
            return false;
        }
        SnapshotGuard guard(folder);
        const fs::path project = folder / (IsHmiJsonProjectPath(source) ? "project.hmi.json" : "project.hmi");
        fs::copy_file(source, project, fs::copy_options::none);
        const fs::path source_assets = AssetsFolderOf(source);
        if (fs::exists(fs::symlink_status(source_assets))) {
            const std::string refusal = CopyAssets(source_assets, AssetsFolderOf(project));
            if (!refusal.empty()) {
                reason = refusal;
                return false;
            }
        }
        LinkHistoryFolders(source, data_folder, folder);
        std::ofstream(SnapshotInUseFile(folder)).close();
        if (!fs::is_regular_file(SnapshotInUseFile(folder))) throw std::runtime_error("in-use file");
        project_path = project;
        guard.Commit();
        return true;
    } catch (const std::exception&) {
        reason = kCopyFailed;
        return false;
    }
}

void PruneRuntimeSnapshots(const fs::path& data_folder) {
    try {
        const fs::path root = data_folder / "runtime-snapshots";
        if (!fs::is_directory(fs::symlink_status(root))) return;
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
