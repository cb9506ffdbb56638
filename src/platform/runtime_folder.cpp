/*
 * Chooses the per-user runtime folder, creates it if needed and checks that it is private to the
 * effective user. A folder that fails the check is answered with a reason instead of an exception,
 * and that reason is what moves the choice on from the preferred folder to the one under /tmp.
 */
#include "platform/runtime_folder.h"

#include "platform/error_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace hmi::platform {
namespace {

RuntimeFolderResult Failure(const std::filesystem::path& folder, const std::string& reason) {
    return {folder, "runtime folder " + folder.string() + " " + reason};
}

}  // namespace

std::filesystem::path RuntimeFolderPath(const char* xdg_runtime_dir, uid_t uid) {
    // An unset, empty or relative value takes the fallback; "/run/user/1000" gives
    // "/run/user/1000/rididod".
    if (xdg_runtime_dir != nullptr && xdg_runtime_dir[0] == '/') {
        return std::filesystem::path(xdg_runtime_dir) / "rididod";
    }
    return FallbackRuntimeFolderPath(uid);
}

std::filesystem::path FallbackRuntimeFolderPath(uid_t uid) {
    return std::filesystem::path("/tmp") / ("rididod-" + std::to_string(uid));
}

RuntimeFolderResult EnsureRuntimeFolder(const std::filesystem::path& folder) {
    // An existing entry is no failure here, since the checks below decide whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return Failure(folder, "cannot be created: " + ErrorText(errno));
    }
    struct stat link_info {};
    if (::lstat(folder.c_str(), &link_info) != 0) {
        return Failure(folder, "cannot be examined: " + ErrorText(errno));
    }
    if (S_ISLNK(link_info.st_mode)) return Failure(folder, "is a symbolic link");
    if (!S_ISDIR(link_info.st_mode)) return Failure(folder, "is not a folder");

    // Checked again through the opened folder, so a swap after lstat cannot slip through.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Failure(folder, "cannot be opened: " + ErrorText(errno));
    struct stat info {};
    // Each check below only replaces the result, so every branch reaches the close.
    RuntimeFolderResult result{folder, {}};
    if (::fstat(fd, &info) != 0) {
        result = Failure(folder, "cannot be examined: " + ErrorText(errno));
    } else if (info.st_uid != ::geteuid()) {
        result = Failure(folder, "belongs to another user (uid " + std::to_string(info.st_uid) + ")");
    } else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        result = Failure(folder, "cannot be restricted to its owner: " + ErrorText(errno));
    }
    ::close(fd);
    return result;
}

RuntimeFolderResult EnsureRuntimeFolderOrFallback(const std::filesystem::path& preferred,
                                                  const std::filesystem::path& fallback) {
    const RuntimeFolderResult first = EnsureRuntimeFolder(preferred);
    // With equal paths a second try would only repeat the same error.
    if (first.ok() || preferred == fallback) return first;
    RuntimeFolderResult second = EnsureRuntimeFolder(fallback);
    if (!second.ok()) second.error = first.error + "; " + second.error;
    return second;
}

RuntimeFolderResult EnsureUserRuntimeFolder() {
    // The effective user, the same identity EnsureRuntimeFolder compares the owner with.
    const uid_t uid = ::geteuid();
    return EnsureRuntimeFolderOrFallback(RuntimeFolderPath(std::getenv("XDG_RUNTIME_DIR"), uid),
                                         FallbackRuntimeFolderPath(uid));
}

}  // namespace hmi::platform
