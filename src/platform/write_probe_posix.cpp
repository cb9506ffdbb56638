#include "platform/write_probe.h"

#include "platform/held_folder.h"

namespace hmi::platform {

bool ProbeCreateFile(const std::filesystem::path& file) {
    const HeldFolder folder =
        HeldFolder::Open(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
    // Removed as it goes, and only while its name still leads to the file made here.
    MadeFile probe;
    return folder.IsOpen() && probe.Create(folder, file.filename().string(), 0644);
}

}  // namespace hmi::platform
