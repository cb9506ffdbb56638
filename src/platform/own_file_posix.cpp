/*
 * Opens a name below a held folder and decides from the open descriptor whether it is this user's
 * regular file. The constructor keeps the descriptor only when every check passes; otherwise it
 * stores an errno that names the reason. Reading goes through ReadAllOpen, which also serves
 * descriptors opened elsewhere.
 */
#include "platform/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hmi::platform {

namespace {

// Why the entry `name` is no file of this user, from what it is without following a link.
int RefusalOf(const HeldFolder& folder, const std::string& name, int open_error) {
    // Only explains an open that already failed; nothing is accepted on this answer. An entry that
    // looks right, such as an own file without read permission, gets the open's own errno.
    const EntryStatus status = folder.StatusOf(name);
    if (status.kind == EntryKind::kMissing) return status.error;
    if (status.kind == EntryKind::kLink) return ELOOP;
    if (status.kind != EntryKind::kFile) return EINVAL;
    if (!status.ours) return EPERM;
    return open_error;
}

}  // namespace

OwnFile::OwnFile(const HeldFolder& folder, const std::string& name) {
    // Not blocking: a FIFO put at the name is refused, not waited on.
    const int file = ::openat(folder.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        error_ = RefusalOf(folder, name, errno);
        return;
    }
    // Asking the descriptor, not the name, means a swap of the entry after the open cannot change
    // what was checked.
    struct stat info {};
    if (::fstat(file, &info) != 0) {
        error_ = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error_ = EINVAL;
    } else if (info.st_uid != ::geteuid()) {
        error_ = EPERM;
    } else {
        descriptor_ = file;
        permissions_ = static_cast<unsigned>(info.st_mode) & 0777u;
        size_ = static_cast<std::uintmax_t>(info.st_size);
        identity_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
        return;
    }
    ::close(file);
}

OwnFile::~OwnFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool OwnFile::SetPermissions(unsigned permissions) {
    if (descriptor_ < 0 || ::fchmod(descriptor_, static_cast<mode_t>(permissions & 0777)) != 0) return false;
    permissions_ = permissions & 0777;
    return true;
}

bool OwnFile::ReadAll(std::vector<char>& bytes, std::uintmax_t max_bytes) const {
    return ReadAllOpen(descriptor_, bytes, max_bytes);
}

bool ReadAllOpen(int descriptor, std::vector<char>& bytes, std::uintmax_t max_bytes) {
    bytes.clear();
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        // pread keeps its own offset, so the descriptor's position stays put and a second call
        // starts at byte 0 again.
        const ssize_t got = ::pread(descriptor, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        // The subtraction cannot wrap, as bytes never grows past max_bytes. With a limit of 100000
        // and 65536 held, a further 34465 is refused.
        if (static_cast<std::uintmax_t>(got) > max_bytes - bytes.size()) return false;
        bytes.insert(bytes.end(), buffer, buffer + got);
        at += got;
    }
}

}  // namespace hmi::platform
