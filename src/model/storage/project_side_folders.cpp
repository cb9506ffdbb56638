#include "model/storage/project_side_folders.h"

namespace {

constexpr unsigned kSideFolderMode = 0755;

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

hmi::platform::HeldFolder HoldSideFolder(const hmi::platform::HeldFolder& project_folder, const std::string& name) {
    return project_folder.OpenExistingOwnFolder(name);
}

hmi::platform::HeldFolder HoldSideFolder(const hmi::platform::HeldFolder& project_folder, const std::string& name,
                                         hmi::platform::FoldersMadeOnTheWay& made) {
    return made.OpenOwnFolder(project_folder, name, kSideFolderMode);
}
