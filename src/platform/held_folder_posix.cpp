#include "platform/held_folder.h"

#include "platform/process_groups.h"
#include "platform/whole_transfer_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace hmi::platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

FileIdentity IdentityOfStatus(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

std::optional<struct stat> StatusBelow(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return info;
}

EntryKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::kFile;
    if (S_ISDIR(mode)) return EntryKind::kFolder;
    if (S_ISLNK(mode)) return EntryKind::kLink;
    return EntryKind::kOther;
}

// Calls `visit(listing, name)` for every entry of the folder open as `folder` (closed here).
template <typename Visit>
bool ForEachEntry(int folder, Visit visit) {
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return false;
    }
    bool all = true;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        all = visit(::dirfd(listing), name) && all;
    }
    ::closedir(listing);
    return all;
}

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// Whether a change of this folder's mode by this process keeps its setgid bit: the kernel clears
// it for a user neither in the folder's group nor allowed to keep it (CAP_FSETID).
bool ChangeKeepsSetgid(const struct stat& info) {
    if ((info.st_mode & S_ISGID) == 0 || ProcessHoldsGroup(info.st_gid)) return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct capabilities[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capget, &header, capabilities) == 0 &&
           (capabilities[CAP_TO_INDEX(CAP_FSETID)].effective & CAP_TO_MASK(CAP_FSETID)) != 0;
}

// Whether a folder is left as it is rather than given `folder_mode`: the change would clear the
// setgid bit a group folder handed down, and the folder is open to its owner and no more open to
// others' writes than wanted. A folder others may write beyond that is still closed and its bit
// goes: a tree others could change is never trusted.
bool KeptForItsSetgid(const struct stat& info, unsigned folder_mode) {
    return (info.st_mode & S_IRWXU) == S_IRWXU && (info.st_mode & kOthersWrite & ~folder_mode) == 0 &&
           !ChangeKeepsSetgid(info);
}

// Sets modes below the folder open as `folder` (closed here), never following a link.
bool SetModesBelow(int folder, unsigned folder_mode, unsigned file_mode) {
    return ForEachEntry(folder, [&](int at, const std::string& name) {
        const std::optional<struct stat> info = StatusBelow(at, name);
        if (!info) return false;
        // A file with a second name may be one outside (a hard link an archive made): left as it is,
        // the tree's check refuses it.
        if (S_ISREG(info->st_mode))
            return info->st_nlink > 1 || ::fchmodat(at, name.c_str(), file_mode, AT_SYMLINK_NOFOLLOW) == 0;
        if (!S_ISDIR(info->st_mode)) return true;
        if (KeptForItsSetgid(*info, folder_mode)) {
            const int below = ::openat(at, name.c_str(), kFolderFlags);
            return below >= 0 && SetModesBelow(below, folder_mode, file_mode);
        }
        // Opened to its owner before it is entered: a folder of mode 0000 cannot be read.
        const mode_t handed_down = info->st_mode & S_ISGID;
        const bool opened = ::fchmodat(at, name.c_str(), folder_mode | handed_down | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0;
        const int below = ::openat(at, name.c_str(), kFolderFlags);
        const bool inside = below >= 0 && SetModesBelow(below, folder_mode, file_mode);
        return ::fchmodat(at, name.c_str(), folder_mode | handed_down, AT_SYMLINK_NOFOLLOW) == 0 && opened && inside;
    });
}

// Removes everything below the folder open as `folder` (closed here), never following a link.
bool EmptyFolder(int folder) {
    return ForEachEntry(folder, [](int at, const std::string& name) {
        const std::optional<struct stat> info = StatusBelow(at, name);
        if (!info) return false;
        if (S_ISDIR(info->st_mode)) {
            ::fchmodat(at, name.c_str(), S_IRWXU, AT_SYMLINK_NOFOLLOW);
            const int below = ::openat(at, name.c_str(), kFolderFlags);
            if (below < 0 || !EmptyFolder(below)) return false;
            return ::unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0;
        }
        return ::unlinkat(at, name.c_str(), 0) == 0;
    });
}

bool IsEmptyFolder(int folder) {
    const int listing = ::openat(folder, ".", kFolderFlags);
    if (listing < 0) return false;
    bool empty = true;
    ForEachEntry(listing, [&empty](int, const std::string&) { return empty = false; });
    return empty;
}

bool SyncDescriptor(int descriptor) { return ::fsync(descriptor) == 0; }

// Clears every permission bit that `allowed` lacks from the folder open as `folder` (`info` its
// status). The files its group shares take their group from a setgid bit: where the change would
// clear it, narrowing only what others may read leaves the folder as it is, and closing it to its
// group's writes alone is refused (ENOTSUP), the mode left as it was. A folder anyone may write is
// closed all the same and its bit goes, as in a tree: no group shares by a folder open to all.
bool NarrowFolderMode(int folder, const struct stat& info, mode_t allowed) {
    const mode_t current = info.st_mode & 07777;
    const mode_t narrowed = current & ~(0777 & ~allowed);
    if (narrowed == current) return true;
    if (!ChangeKeepsSetgid(info) && (current & S_IWOTH & ~narrowed) == 0) {
        if ((current & kOthersWrite & ~narrowed) == 0) return true;
        errno = ENOTSUP;
        return false;
    }
    return ::fchmod(folder, narrowed) == 0;
}

// Takes the group's and others' write bits from the folder open as `folder` (`info` its status).
bool CloseToOthers(int folder, const struct stat& info) { return NarrowFolderMode(folder, info, 0777 & ~kOthersWrite); }

// Closes to others every entry of this user below the folder open as `folder` (closed here).
bool CloseOwnEntriesBelow(int folder) {
    return ForEachEntry(folder, [](int at, const std::string& name) {
        const std::optional<struct stat> info = StatusBelow(at, name);
        if (!info) return false;
        if (info->st_uid != ::geteuid()) return true;
        if (S_ISREG(info->st_mode)) {
            if ((info->st_mode & kOthersWrite) == 0) return true;
            const mode_t closed = info->st_mode & 07777 & ~kOthersWrite;
            return ::fchmodat(at, name.c_str(), closed, AT_SYMLINK_NOFOLLOW) == 0;
        }
        if (!S_ISDIR(info->st_mode)) return true;
        const int below = ::openat(at, name.c_str(), kFolderFlags);
        struct stat held {};
        if (below < 0 || ::fstat(below, &held) != 0) {
            if (below >= 0) ::close(below);
            return false;
        }
        const bool closed = held.st_uid != ::geteuid() || CloseToOthers(below, held) || errno == ENOTSUP;
        return CloseOwnEntriesBelow(below) && closed;
    });
}

}  // namespace

bool HeldFolder::CloseOwnEntriesToOthers() const {
    const int listing = ::openat(descriptor_, ".", kFolderFlags);
    return listing >= 0 && CloseOwnEntriesBelow(listing);
}

HeldFolder::HeldFolder(int descriptor) : descriptor_(descriptor) {
    if (descriptor_ < 0) {
        error_ = errno;
        return;
    }
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) {
        error_ = errno;
        ::close(std::exchange(descriptor_, -1));
        return;
    }
    identity_ = IdentityOfStatus(info);
    group_ = static_cast<unsigned>(info.st_gid);
}

HeldFolder::~HeldFolder() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      error_(other.error_),
      group_(other.group_),
      identity_(other.identity_) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        error_ = other.error_;
        group_ = other.group_;
        identity_ = other.identity_;
    }
    return *this;
}

HeldFolder HeldFolder::Open(const std::filesystem::path& folder) {
    return HeldFolder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

namespace {

bool TrustedOwner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// Whether a user other than this one and the system could rename `child` in `parent` away.
bool OthersCanMove(const struct stat& parent, const struct stat& child) {
    if (!TrustedOwner(parent.st_uid)) return true;
    if ((parent.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
    return (parent.st_mode & S_ISVTX) == 0 || !TrustedOwner(child.st_uid);
}

}  // namespace

// Each step of the walk is the folder checked.
HeldFolder HeldFolder::WalkChosen(const std::filesystem::path& folder, bool close_own) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error) {
        errno = error.value();
        return HeldFolder(-1);
    }
    HeldFolder at(::open("/", kFolderFlags));
    for (const std::filesystem::path& part : real.relative_path()) {
        if (!at.IsOpen()) return at;
        HeldFolder next = at.OpenFolder(part.string());
        struct stat parent {};
        struct stat child {};
        if (next.IsOpen() && (::fstat(at.descriptor_, &parent) != 0 || ::fstat(next.descriptor_, &child) != 0)) {
            return HeldFolder(-1);
        }
        if (next.IsOpen() && close_own && parent.st_uid == ::geteuid() && OthersCanMove(parent, child) &&
            (!CloseToOthers(at.descriptor_, parent) || ::fstat(at.descriptor_, &parent) != 0)) {
            return HeldFolder(-1);
        }
        if (next.IsOpen() && OthersCanMove(parent, child)) {
            errno = EPERM;
            return HeldFolder(-1);
        }
        at = std::move(next);
    }
    return at;
}

HeldFolder HeldFolder::OpenChosen(const std::filesystem::path& folder) { return WalkChosen(folder, false); }

HeldFolder HeldFolder::OpenOwnWay(const std::filesystem::path& folder) { return WalkChosen(folder, true); }

HeldFolder HeldFolder::OpenFolder(const std::string& name) const {
    return HeldFolder(::openat(descriptor_, name.c_str(), kFolderFlags));
}

HeldFolder HeldFolder::OpenFolderThroughLink(const std::string& name) const {
    return HeldFolder(::openat(descriptor_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

HeldFolder HeldFolder::OpenOrCreateFolder(const std::string& name, unsigned mode) const {
    if (::mkdirat(descriptor_, name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return HeldFolder(-1);
    return OpenFolder(name);
}

HeldFolder HeldFolder::CreateFolder(const std::string& name, unsigned mode) const {
    if (::mkdirat(descriptor_, name.c_str(), static_cast<mode_t>(mode)) != 0) return HeldFolder(-1);
    HeldFolder made = OpenFolder(name);
    if (!made.IsOpen()) return made;
    // Between the creation and the open, another user may have renamed another folder into the
    // name; only a new, empty folder of this user, no more open than asked, is the one made. The
    // setgid bit of a group folder is handed down by the kernel to every folder made in it.
    struct stat parent {};
    struct stat info {};
    const bool parent_known = ::fstat(descriptor_, &parent) == 0;
    const unsigned inherited = parent_known ? static_cast<unsigned>(parent.st_mode) & S_ISGID : 0u;
    const bool ours = ::fstat(made.descriptor_, &info) == 0 && info.st_uid == ::geteuid();
    const bool empty = ours && IsEmptyFolder(made.descriptor_);
    if (parent_known && ours && empty && (info.st_mode & 07777 & ~(mode | inherited)) == 0) return made;
    // Refused: what this call made goes again; a folder of another user, or one holding anything,
    // is not what it made and stays.
    if (ours && empty && IdentityOf(name) == made.identity_) ::unlinkat(descriptor_, name.c_str(), AT_REMOVEDIR);
    errno = EEXIST;
    return HeldFolder(-1);
}

HeldFolder HeldFolder::OpenExistingOwnFolder(const std::string& name) const {
    // What the name leads to is taken once, a link not followed, and told from that very entry:
    // a second look could find another state someone put there meanwhile.
    const int entry = ::openat(descriptor_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0) return HeldFolder(-1);
    struct stat info {};
    if (::fstat(entry, &info) != 0 || !S_ISDIR(info.st_mode)) {
        const int error = errno;
        ::close(entry);
        errno = S_ISLNK(info.st_mode) ? ELOOP : info.st_mode != 0 ? ENOTDIR : error;
        return HeldFolder(-1);
    }
    HeldFolder existing(::openat(entry, ".", kFolderFlags));
    ::close(entry);
    if (!existing.IsOpen()) {
        errno = existing.error();
        return HeldFolder(-1);
    }
    if (::fstat(existing.descriptor_, &info) != 0) return HeldFolder(-1);
    // Permissions are checked at each change, so once closed nobody else may change it.
    if (info.st_uid == ::geteuid() && CloseToOthers(existing.descriptor_, info)) return existing;
    if (info.st_uid == ::geteuid()) {
        HeldFolder refused(-1);
        refused.group_ = static_cast<unsigned>(info.st_gid);
        return refused;
    }
    errno = EPERM;
    return HeldFolder(-1);
}

HeldFolder HeldFolder::OpenOwnFolder(const std::string& name, unsigned mode) const {
    bool made = false;
    return OpenOwnFolder(name, mode, made);
}

HeldFolder HeldFolder::OpenOwnFolder(const std::string& name, unsigned mode, bool& made) const {
    made = false;
    HeldFolder existing = OpenExistingOwnFolder(name);
    if (existing.IsOpen() || existing.error() != ENOENT) return existing;
    HeldFolder created = CreateFolder(name, mode & ~static_cast<unsigned>(S_IWGRP | S_IWOTH));
    made = created.IsOpen();
    return created;
}

bool HeldFolder::OnlyOwnerWrites() const {
    struct stat info {};
    return ::fstat(descriptor_, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path HeldFolder::PathOf(const std::string& name) const {
    const std::filesystem::path folder = PathOfOpen(descriptor_);
    return name.empty() ? folder : folder / name;
}

bool HeldFolder::ListNames(std::vector<std::string>& names) const {
    names.clear();
    const int listing = ::openat(descriptor_, ".", kFolderFlags);
    if (listing < 0) return false;
    return ForEachEntry(listing, [&names](int, const std::string& name) {
        names.push_back(name);
        return true;
    });
}

bool HeldFolder::RestrictPermissions(unsigned allowed) const {
    struct stat info {};
    return ::fstat(descriptor_, &info) == 0 && NarrowFolderMode(descriptor_, info, static_cast<mode_t>(allowed));
}

bool HeldFolder::PathReachesIt() const {
    struct stat info {};
    return IsOpen() && ::stat(PathOf().c_str(), &info) == 0 && IdentityOfStatus(info) == identity_;
}

EntryStatus HeldFolder::StatusOf(const std::string& name) const {
    EntryStatus status;
    const std::optional<struct stat> info = StatusBelow(descriptor_, name);
    if (!info) {
        status.error = errno;
        return status;
    }
    status.kind = KindOf(info->st_mode);
    status.ours = info->st_uid == ::geteuid();
    status.size = static_cast<std::uintmax_t>(info->st_size);
    status.modified_ns = Nanoseconds(info->st_mtim);
    status.identity = IdentityOfStatus(*info);
    return status;
}

std::optional<FileIdentity> HeldFolder::IdentityOf(const std::string& name) const {
    const EntryStatus status = StatusOf(name);
    if (status.kind == EntryKind::kMissing) return std::nullopt;
    return status.identity;
}

bool HeldFolder::RemoveEmptyFolder(const std::string& name) const {
    return ::unlinkat(descriptor_, name.c_str(), AT_REMOVEDIR) == 0;
}

bool HeldFolder::RemoveFileIf(const std::string& name, const FileIdentity& identity) const {
    if (IdentityOf(name) != identity) return false;
    return ::unlinkat(descriptor_, name.c_str(), 0) == 0;
}

bool HeldFolder::RemoveTree(const HeldFolder& held, const std::string& name) const {
    const int contents = ::openat(held.descriptor_, ".", kFolderFlags);
    const bool emptied = contents >= 0 && EmptyFolder(contents);
    if (IdentityOf(name) == held.identity_) return ::unlinkat(descriptor_, name.c_str(), AT_REMOVEDIR) == 0 && emptied;
    // Renamed aside: found by what it is, not by a name someone else chose.
    std::string found;
    const int listing = ::openat(descriptor_, ".", kFolderFlags);
    if (listing < 0) return false;
    ForEachEntry(listing, [&](int, const std::string& entry) {
        if (IdentityOf(entry) == held.identity_) found = entry;
        return true;
    });
    return !found.empty() && IdentityOf(found) == held.identity_ &&
           ::unlinkat(descriptor_, found.c_str(), AT_REMOVEDIR) == 0 && emptied;
}

bool HeldFolder::MoveWithoutReplacing(const std::string& name, const FileIdentity& identity, const HeldFolder& to,
                                      const std::string& new_name) const {
    if (IdentityOf(name) != identity) {
        errno = ESTALE;
        return false;
    }
    if (::renameat2(descriptor_, name.c_str(), to.descriptor_, new_name.c_str(), RENAME_NOREPLACE) != 0) return false;
    if (to.IdentityOf(new_name) != identity) {
        errno = ESTALE;
        return false;
    }
    return true;
}

bool HeldFolder::MoveReplacing(const std::string& name, const FileIdentity& identity, const HeldFolder& to,
                               const std::string& new_name) const {
    if (IdentityOf(name) != identity) {
        errno = ESTALE;
        return false;
    }
    if (::renameat(descriptor_, name.c_str(), to.descriptor_, new_name.c_str()) != 0) return false;
    if (to.IdentityOf(new_name) != identity) {
        errno = ESTALE;
        return false;
    }
    return true;
}

bool HeldFolder::SetTreeModes(unsigned folder_mode, unsigned file_mode) const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) return false;
    const bool kept = KeptForItsSetgid(info, folder_mode);
    const mode_t mode = static_cast<mode_t>(folder_mode) | (info.st_mode & S_ISGID);
    if (!kept && ::fchmod(descriptor_, mode | S_IRWXU) != 0) return false;
    const int contents = ::openat(descriptor_, ".", kFolderFlags);
    const bool below = contents >= 0 && SetModesBelow(contents, folder_mode, file_mode);
    return (kept || ::fchmod(descriptor_, mode) == 0) && below;
}

bool HeldFolder::Sync() const { return SyncDescriptor(descriptor_); }

FoldersMadeOnTheWay::~FoldersMadeOnTheWay() {
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
        const std::optional<struct stat> info = StatusBelow(made->parent, made->name);
        if (info && IdentityOfStatus(*info) == made->identity)
            ::unlinkat(made->parent, made->name.c_str(), AT_REMOVEDIR);
    }
    Keep();
}

HeldFolder FoldersMadeOnTheWay::OpenOwnFolder(const HeldFolder& parent, const std::string& name, unsigned mode) {
    bool made = false;
    HeldFolder folder = parent.OpenOwnFolder(name, mode, made);
    if (!made) return folder;
    const int held_parent = ::fcntl(parent.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (held_parent >= 0) made_.push_back({held_parent, name, folder.identity()});
    return folder;
}

void FoldersMadeOnTheWay::Keep() {
    for (const Made& made : made_) ::close(made.parent);
    made_.clear();
}

MadeFolder::~MadeFolder() {
    if (parent_ != nullptr && folder_.IsOpen()) parent_->RemoveTree(folder_, name_);
}

bool MadeFolder::Create(const HeldFolder& parent, const std::string& name, unsigned mode) {
    folder_ = parent.CreateFolder(name, mode);
    if (!folder_.IsOpen()) return false;
    parent_ = &parent;
    name_ = name;
    return true;
}

MadeFile::~MadeFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (folder_ < 0) return;
    const std::optional<struct stat> info = StatusBelow(folder_, name_);
    if (info && IdentityOfStatus(*info) == identity_) ::unlinkat(folder_, name_.c_str(), 0);
}

bool MadeFile::Create(const HeldFolder& folder, const std::string& name, unsigned mode) {
    descriptor_ = ::openat(folder.descriptor(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           static_cast<mode_t>(mode));
    if (descriptor_ < 0) {
        error_ = errno;
        return false;
    }
    folder_ = folder.descriptor();
    name_ = name;
    identity_ = IdentityOfOpen(descriptor_).value_or(FileIdentity{});
    return true;
}

std::filesystem::path MadeFile::ReadPath() const { return PathOfOpen(descriptor_); }

bool MadeFile::Close() {
    if (descriptor_ < 0) return true;
    if (::close(std::exchange(descriptor_, -1)) == 0 || errno == EINTR) return true;
    error_ = errno;
    return false;
}

bool MadeFile::SetMode(unsigned mode) {
    if (::fchmod(descriptor_, static_cast<mode_t>(mode & 0777)) == 0) return true;
    error_ = errno;
    return false;
}

bool MadeFile::Write(const void* data, std::size_t size) {
    if (WriteWhole(descriptor_, data, size)) return true;
    error_ = errno;
    return false;
}

bool MadeFile::CopyFrom(const HeldFolder& folder, const std::string& name, std::uintmax_t max_bytes) {
    const int source = ::openat(folder.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) {
        error_ = errno;
        return false;
    }
    const bool copied = CopyFromOpen(source, max_bytes);
    ::close(source);
    return copied;
}

bool MadeFile::CopyFromOpen(int source, std::uintmax_t max_bytes) {
    copied_ = 0;
    struct stat info {};
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        error_ = EINVAL;
        return false;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
        error_ = EFBIG;
        return false;
    }
    // A copy is never more open than what it copies.
    struct stat own {};
    if (::fstat(descriptor_, &own) != 0 || ::fchmod(descriptor_, own.st_mode & info.st_mode & 0777) != 0) {
        error_ = errno;
        return false;
    }
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(source, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error_ = errno;
        if (got <= 0) return got == 0;
        // A file that grows while it is copied is held to the same bound.
        if (static_cast<std::uintmax_t>(got) > max_bytes - copied_) {
            error_ = EFBIG;
            return false;
        }
        if (!Write(buffer, static_cast<std::size_t>(got))) return false;
        copied_ += static_cast<std::uintmax_t>(got);
        at += got;
    }
}

bool MadeFile::Sync() {
    if (SyncDescriptor(descriptor_)) return true;
    error_ = errno;
    return false;
}

ChosenFile::ChosenFile(const std::filesystem::path& file)
    : descriptor_(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    struct stat info {};
    if (descriptor_ < 0 || ::fstat(descriptor_, &info) != 0) return;
    regular_ = S_ISREG(info.st_mode);
    size_ = static_cast<std::uintmax_t>(info.st_size);
    modified_ns_ = Nanoseconds(info.st_mtim);
}

ChosenFile::~ChosenFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::filesystem::path ChosenFile::ReadPath() const { return PathOfOpen(descriptor_); }

bool ChosenFile::ChangedSinceOpened() const {
    struct stat info {};
    return ::fstat(descriptor_, &info) != 0 || static_cast<std::uintmax_t>(info.st_size) != size_ ||
           Nanoseconds(info.st_mtim) != modified_ns_;
}

std::optional<FileIdentity> IdentityOfOpen(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return std::nullopt;
    return IdentityOfStatus(info);
}

std::filesystem::path PathOfOpen(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

}  // namespace hmi::platform
