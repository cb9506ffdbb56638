#include "model/storage/project_side_folders.h"

namespace {

std::filesystem::path SideFolder(const std::filesystem::path& project_file, const char* suffix) {
    std::filesystem::path name = project_file.stem();
    name += suffix;
    return project_file.parent_path() / name;
}

}  // namespace

std::filesystem::path ProjectAssetFolder(const std::filesystem::path& project_file) {
    return SideFolder(project_file, ".assets");
}

std::filesystem::path ProjectHistoryFolder(const std::filesystem::path& project_file) {
    return SideFolder(project_file, ".history");
}

hmi::platform::HeldFolder HoldSideFolder(const hmi::platform::HeldFolder& project_folder, const std::string& name,
                                         bool create) {
    constexpr unsigned kSideFolderMode = 0755;
    if (create) return project_folder.OpenOwnFolder(name, kSideFolderMode);
    hmi::platform::HeldFolder held = project_folder.OpenFolder(name);
    return held.IsOpen() && held.OnlyOwnerWrites() ? std::move(held) : hmi::platform::HeldFolder();
}

hmi::platform::HeldFolder HoldSideFolder(const std::filesystem::path& side_folder, bool create) {
    const hmi::platform::HeldFolder parent = hmi::platform::HeldFolder::Open(side_folder.parent_path());
    if (!parent.IsOpen()) return {};
    return HoldSideFolder(parent, side_folder.filename().string(), create);
}

bool SideFolderNameTaken(const std::filesystem::path& side_folder) {
    std::error_code error;
    return std::filesystem::symlink_status(side_folder, error).type() != std::filesystem::file_type::not_found;
}
