#include "model/settings/data_root.h"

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

std::filesystem::path ResolveDataRoot(const std::filesystem::path& program_folder) {
    if (IsDirectoryWritable(program_folder)) {
        return program_folder;
    }
    const std::filesystem::path local = hmi::platform::UserLocalDataFolder();
    if (!local.empty()) {
        const std::filesystem::path candidate = local / "Vozura" / "Rididod";
        if (IsDirectoryWritable(candidate)) {
            return candidate;
        }
    }
    return program_folder;
}
