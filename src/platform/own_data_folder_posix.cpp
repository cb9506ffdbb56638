#include "platform/own_data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hmi::platform {

namespace {

// Gives the folder this call just made at `path` exactly `mode`, when it is still a folder of ours.
void SetMadeFolderMode(const std::filesystem::path& path, unsigned mode) {
    const int made = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made < 0) return;
    struct stat info {};
    if (::fstat(made, &info) == 0 && info.st_uid == ::geteuid()) ::fchmod(made, static_cast<mode_t>(mode));
    ::close(made);
}

}  // namespace

void CreateOwnFolders(const std::filesystem::path& folder, unsigned mode, std::error_code& error) {
    error.clear();
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) return;
    std::filesystem::path way;
    for (const std::filesystem::path& part : absolute) {
        way /= part;
        if (::mkdir(way.c_str(), static_cast<mode_t>(mode)) == 0) {
            SetMadeFolderMode(way, mode);
        } else if (errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            return;
        }
    }
}

HeldFolder HoldPrivateDataFolder(const std::filesystem::path& data_folder, const std::string& name) {
    std::error_code error;
    CreateOwnFolders(data_folder, kDataFolderMode, error);
    HeldFolder data = HeldFolder::Open(data_folder);
    if (!data.IsOpen()) return data;
    // Made new, or already closed to the writes of others: what is left is only what they may read,
    // and a group folder's setgid bit keeps even that.
    HeldFolder held = data.OpenOwnFolder(name, kPrivateFolderMode);
    if (held.IsOpen()) held.RestrictPermissions(kPrivateFolderMode);
    return held;
}

bool PrivateDataFolderLooksWritable(const std::filesystem::path& data_folder, const std::string& name) {
    const std::filesystem::path folder = data_folder / name;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && ::access(folder.c_str(), W_OK | X_OK) == 0;
    std::filesystem::path way = data_folder;
    while (::lstat(way.c_str(), &info) != 0) {
        if (errno != ENOENT || !way.has_relative_path()) return false;
        way = way.parent_path();
    }
    return S_ISDIR(info.st_mode) && ::access(way.c_str(), W_OK | X_OK) == 0;
}

}  // namespace hmi::platform
