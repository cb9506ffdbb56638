#include "platform/owners_file_read.h"

#include "platform/process_groups.h"
#include "platform/whole_transfer_posix.h"

#include <endian.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/limits.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <linux/xattr.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace hmi::platform {
namespace {

struct Owners {
    uid_t user;
    uid_t second;
    bool Trusted(uid_t uid) const { return uid == 0 || uid == user || uid == second; }
};

// The account database is walked one entry at a time by a call that keeps its place per process.
std::mutex account_walk;

// Whether every account that belongs to `group` (listed in it, or having it as its own group) is
// one of the owners. The user's own membership vouches for no one: where this process holds the
// group but the database does not list the user in it, the database does not know who else holds
// it, and the group is taken to hold others.
bool GroupHoldsOnly(gid_t group, const Owners& owners) {
    std::vector<char> buffer(1 << 16);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0) return false;
    bool user_listed = false;
    // A group the database does not know lists no member; accounts may still have it as their own.
    for (char** member = found != nullptr ? entry.gr_mem : nullptr; member != nullptr && *member != nullptr; ++member) {
        std::vector<char> account_buffer(1 << 14);
        struct passwd account {};
        struct passwd* known = nullptr;
        if (::getpwnam_r(*member, &account, account_buffer.data(), account_buffer.size(), &known) != 0 ||
            known == nullptr || !owners.Trusted(account.pw_uid))
            return false;
        user_listed = user_listed || account.pw_uid == owners.user;
    }
    const std::lock_guard<std::mutex> lock(account_walk);
    ::setpwent();
    bool only = true;
    while (const struct passwd* account = ::getpwent()) {
        if (account->pw_gid != group) continue;
        user_listed = user_listed || account->pw_uid == owners.user;
        if (!owners.Trusted(account->pw_uid)) {
            only = false;
            break;
        }
    }
    ::endpwent();
    return only && (user_listed || !ProcessHoldsGroup(group));
}

// Whether everyone the group's write bit lets write the open `object` is one of the owners. With
// an access list that bit is the list's mask: each user or group the list lets write counts.
bool GroupWritersAreOwners(int object, const struct stat& info, const Owners& owners) {
    std::vector<char> list(XATTR_SIZE_MAX);
    const ssize_t size = ::fgetxattr(object, XATTR_NAME_POSIX_ACL_ACCESS, list.data(), list.size());
    if (size < 0) return (errno == ENODATA || errno == ENOTSUP) && GroupHoldsOnly(info.st_gid, owners);
    const std::size_t header = sizeof(posix_acl_xattr_header);
    const std::size_t entry_size = sizeof(posix_acl_xattr_entry);
    if (static_cast<std::size_t>(size) < header || (static_cast<std::size_t>(size) - header) % entry_size != 0)
        return false;
    for (std::size_t at = header; at < static_cast<std::size_t>(size); at += entry_size) {
        posix_acl_xattr_entry entry{};
        std::memcpy(&entry, list.data() + at, entry_size);
        if ((le16toh(entry.e_perm) & ACL_WRITE) == 0) continue;
        const std::uint32_t id = le32toh(entry.e_id);
        switch (le16toh(entry.e_tag)) {
        case ACL_USER:
            if (!owners.Trusted(id)) return false;
            break;
        case ACL_GROUP_OBJ:
            if (!GroupHoldsOnly(info.st_gid, owners)) return false;
            break;
        case ACL_GROUP:
            if (!GroupHoldsOnly(id, owners)) return false;
            break;
        default: break;  // the owner, the mask, and others (their bit is checked)
        }
    }
    return true;
}

// Whether no one but the owners may write the open `object` (a folder: change what is in it).
bool OnlyOwnersWrite(int object, const struct stat& info, const Owners& owners) {
    if ((info.st_mode & S_IWOTH) != 0) return false;
    return (info.st_mode & S_IWGRP) == 0 || GroupWritersAreOwners(object, info, owners);
}

bool OnlyOwnersChange(int folder_descriptor, const struct stat& folder, const Owners& owners) {
    if (!S_ISDIR(folder.st_mode) || !owners.Trusted(folder.st_uid)) return false;
    // Others may add names to a sticky folder, never move ours: each entry's owner is checked.
    if ((folder.st_mode & S_ISVTX) != 0) return true;
    return OnlyOwnersWrite(folder_descriptor, folder, owners);
}

OwnersFileStatus StatusOfFailedOpen(int error) {
    return error == ENOENT ? OwnersFileStatus::kAbsent : OwnersFileStatus::kUntrusted;
}

}  // namespace

OwnersFileRead ReadFileOfOwners(const HeldFolder& start, const std::vector<std::string>& steps, unsigned second_owner,
                                std::uintmax_t max_bytes) {
    OwnersFileRead result;
    const Owners owners{::geteuid(), static_cast<uid_t>(second_owner)};
    if (!start.IsOpen() || steps.empty()) return result;
    OwnedDescriptor folder(::fcntl(start.descriptor(), F_DUPFD_CLOEXEC, 0));
    struct stat info {};
    for (std::size_t at = 0;; ++at) {
        if (folder.fd < 0 || ::fstat(folder.fd, &info) != 0 || !OnlyOwnersChange(folder.fd, info, owners))
            return result;
        if (at + 1 == steps.size()) break;
        OwnedDescriptor next(::openat(folder.fd, steps[at].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) {
            result.status = StatusOfFailedOpen(errno);
            return result;
        }
        folder = std::move(next);
    }
    // Not blocking: a FIFO put at the name is refused, not waited on.
    const OwnedDescriptor file(
        ::openat(folder.fd, steps.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) {
        result.status = StatusOfFailedOpen(errno);
        return result;
    }
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_uid != owners.user && info.st_uid != owners.second) || !OnlyOwnersWrite(file.fd, info, owners))
        return result;
    result.size = static_cast<std::uintmax_t>(info.st_size);
    if (result.size > max_bytes) {
        result.status = OwnersFileStatus::kTooLarge;
        return result;
    }
    result.status = OwnersFileStatus::kNotRead;
    if (!ReadMeasuredFile(file.fd, result.bytes, static_cast<std::size_t>(result.size))) return result;
    result.status = OwnersFileStatus::kRead;
    return result;
}

bool OnlyOwnersMayWrite(int descriptor, unsigned second_owner) {
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 &&
           OnlyOwnersWrite(descriptor, info, Owners{::geteuid(), static_cast<uid_t>(second_owner)});
}

unsigned OwnerOfFile(const std::filesystem::path& file) {
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0) return ::geteuid();
    return info.st_uid;
}

}  // namespace hmi::platform
