#include "model/storage/project_side_folders.h"

namespace {

constexpr unsigned kSideFolderMode = 0755;

std::filesystem::path SideFolder(const std::filesystem::path& project_file, const char* suffix) {
    std::filesystem::path name = project_file.stem();
    name += suffix;
    return project_file.parent_path() / name;
}

// A picture or version of ours left open to the group (copied in, or saved under umask 002) would
// let a group member's bytes into the next save: they are closed with their folder. What cannot be
// closed is still refused by its digest when it is read.
hmi::platform::HeldFolder ClosedWithItsEntries(hmi::platform::HeldFolder held) {
    if (held.IsOpen()) held.CloseOwnEntriesToOthers();
    return held;
}

}  // namespace

std::filesystem::path ProjectAssetFolder(const std::filesystem::path& project_file) {
    return SideFolder(project_file, ".assets");
}

std::filesystem::path ProjectHistoryFolder(const std::filesystem::path& project_file) {
    return SideFolder(project_file, ".history");
}

hmi::platform::HeldFolder HoldSideFolder(const hmi::platform::HeldFolder& project_folder, const std::string& name) {
    return ClosedWithItsEntries(project_folder.OpenExistingOwnFolder(name));
}

hmi::platform::HeldFolder HoldSideFolder(const hmi::platform::HeldFolder& project_folder, const std::string& name,
                                         hmi::platform::FoldersMadeOnTheWay& made) {
    return ClosedWithItsEntries(made.OpenOwnFolder(project_folder, name, kSideFolderMode));
}
