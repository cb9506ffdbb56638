#include "model/settings/data_root.h"

#include "platform/held_folder.h"
#include "platform/monotonic_clock.h"
#include "platform/own_data_folder.h"
#include "platform/process_id.h"
#include "platform/user_data_folder.h"
#include "platform/write_probe.h"

#include <string>

bool IsDirectoryWritable(const std::filesystem::path& folder) {
    try {
        // Made as the programs make it, closed to others whatever the umask: the settings read
        // from it choose what production runs.
        const std::filesystem::path config = folder / "config";
        if (!hmi::platform::HoldPrivateDataFolder(folder, "config").IsOpen()) {
            return false;
        }
        const std::string name = ".hmi-write-" + std::to_string(hmi::platform::CurrentProcessId()) + "-" +
                                 std::to_string(hmi::platform::MonotonicMilliseconds());
        return hmi::platform::ProbeCreateFile(config / name);
    } catch (...) {
        return false;
    }
}

bool IsInstalledProgramFolder(const std::filesystem::path& folder) {
    auto part = folder.begin();
    return folder.is_absolute() && ++part != folder.end() && *part == "usr";
}

namespace {

// An installed program folder, or one shared with a group, is not the user's: what the user's
// choices produce never goes there, even where the user may write it (root, too, owns /usr).
bool IsUsersOwnFolder(const std::filesystem::path& folder) {
    if (IsInstalledProgramFolder(folder)) return false;
    const hmi::platform::HeldFolder parent = hmi::platform::HeldFolder::Open(folder.parent_path());
    const hmi::platform::EntryStatus status = parent.StatusOf(folder.filename().string());
    return status.kind == hmi::platform::EntryKind::kFolder && status.ours;
}

bool IsUsableDataFolder(const std::filesystem::path& folder, DataRootUse use) {
    if (use == DataRootUse::kLookOnly) return hmi::platform::PrivateDataFolderLooksWritable(folder, "config");
    return IsDirectoryWritable(folder);
}

}  // namespace

std::filesystem::path ResolveDataRoot(const std::filesystem::path& program_folder, DataRootUse use) {
    if (IsUsersOwnFolder(program_folder) && IsUsableDataFolder(program_folder, use)) {
        return program_folder;
    }
    const std::filesystem::path local = hmi::platform::UserLocalDataFolder();
    if (!local.empty()) {
        const std::filesystem::path candidate = local / "Vozura" / "Rididod";
        if (IsUsableDataFolder(candidate, use)) {
            return candidate;
        }
    }
    return program_folder;
}
