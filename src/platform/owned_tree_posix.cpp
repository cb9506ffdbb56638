#include "platform/owned_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace hmi::platform {

namespace {

// Walks the folder open as `folder` (closed here), setting modes below it.
bool SetModesBelow(int folder, unsigned folder_mode, unsigned file_mode) {
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return false;
    }
    bool all_set = true;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(::dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            all_set = false;
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            all_set = ::fchmodat(::dirfd(listing), name.c_str(), file_mode, 0) == 0 && all_set;
        } else if (S_ISDIR(info.st_mode)) {
            // Opened to its owner before it is entered: a folder of mode 0000 cannot be read.
            const bool opened = ::fchmodat(::dirfd(listing), name.c_str(), folder_mode | S_IRWXU, 0) == 0;
            const int below = ::openat(::dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool inside = below >= 0 && SetModesBelow(below, folder_mode, file_mode);
            all_set = opened && inside && all_set;
            all_set = ::fchmodat(::dirfd(listing), name.c_str(), folder_mode, 0) == 0 && all_set;
        }
    }
    ::closedir(listing);
    return all_set;
}

unsigned CurrentUmask() {
    // Read, not set: setting it to learn it would change it for every thread meanwhile.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

}  // namespace

bool SetTreeModes(const std::filesystem::path& root, unsigned folder_mode, unsigned file_mode) {
    struct stat info {};
    if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (::chmod(root.c_str(), folder_mode | S_IRWXU) != 0) return false;
    const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool below = folder >= 0 && SetModesBelow(folder, folder_mode, file_mode);
    return ::chmod(root.c_str(), folder_mode) == 0 && below;
}

bool RemoveOwnedTree(const std::filesystem::path& root) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(root, error);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (status.type() == std::filesystem::file_type::directory) SetTreeModes(root, S_IRWXU, S_IRUSR | S_IWUSR);
    std::filesystem::remove_all(root, error);
    return !error;
}

unsigned ProjectFileMode() { return 0644 & ~CurrentUmask(); }

unsigned ProjectFolderMode() { return 0777 & ~CurrentUmask(); }

}  // namespace hmi::platform
