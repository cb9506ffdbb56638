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
#include <unordered_map>
#include <utility>

namespace hmi::platform {
namespace {

struct Owners {
    uid_t user;
    uid_t second;
    bool Trusted(uid_t uid) const { return uid == 0 || uid == user || uid == second; }
};

// Who holds a group, as the account database says: asked once per group and kept while the
// database files stay as they were, since a check walks the same groups for every picture.
struct GroupHolders {
    std::vector<uid_t> accounts;  // listed in the group, or having it as their own
    bool unknown_member = false;  // a listed name that no account has
};

struct DatabaseStamp {
    struct timespec passwd {};
    struct timespec group {};
    bool operator==(const DatabaseStamp& other) const { return Same(passwd, other.passwd) && Same(group, other.group); }
    static bool Same(const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

DatabaseStamp StampNow() {
    DatabaseStamp stamp;
    struct stat info {};
    if (::stat("/etc/passwd", &info) == 0) stamp.passwd = info.st_mtim;
    if (::stat("/etc/group", &info) == 0) stamp.group = info.st_mtim;
    return stamp;
}

GroupHolders AskHolders(gid_t group) {
    GroupHolders holders;
    std::vector<char> buffer(1 << 16);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0) {
        holders.unknown_member = true;
        return holders;
    }
    // A group the database does not know lists no member; accounts may still have it as their own.
    for (char** member = found != nullptr ? entry.gr_mem : nullptr; member != nullptr && *member != nullptr; ++member) {
        std::vector<char> account_buffer(1 << 14);
        struct passwd account {};
        struct passwd* known = nullptr;
        if (::getpwnam_r(*member, &account, account_buffer.data(), account_buffer.size(), &known) != 0 ||
            known == nullptr) {
            holders.unknown_member = true;
            return holders;
        }
        holders.accounts.push_back(account.pw_uid);
    }
    // The account database is walked one entry at a time by a call that keeps its place per process.
    ::setpwent();
    while (const struct passwd* account = ::getpwent())
        if (account->pw_gid == group) holders.accounts.push_back(account->pw_uid);
    ::endpwent();
    return holders;
}

std::mutex holders_lock;
DatabaseStamp holders_stamp;
std::unordered_map<gid_t, GroupHolders> known_holders;

GroupHolders HoldersOf(gid_t group) {
    const std::lock_guard<std::mutex> lock(holders_lock);
    const DatabaseStamp stamp = StampNow();
    if (!(stamp == holders_stamp)) {
        known_holders.clear();
        holders_stamp = stamp;
    }
    const auto found = known_holders.find(group);
    if (found != known_holders.end()) return found->second;
    return known_holders.emplace(group, AskHolders(group)).first->second;
}

// Whether every account that belongs to `group` (listed in it, or having it as its own group) is
// one of the owners. The user's own membership vouches for no one: where this process holds the
// group but the database does not list the user in it, the database does not know who else holds
// it, and the group is taken to hold others.
bool GroupHoldsOnly(gid_t group, const Owners& owners) {
    const GroupHolders holders = HoldersOf(group);
    if (holders.unknown_member) return false;
    bool user_listed = false;
    for (const uid_t account : holders.accounts) {
        if (!owners.Trusted(account)) return false;
        user_listed = user_listed || account == owners.user;
    }
    return user_listed || !ProcessHoldsGroup(group);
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

// Whether no one but the owners may write the open `object` (a folder: change what is in it);
// when not, `result` says why.
bool OnlyOwnersWrite(int object, const struct stat& info, const Owners& owners, OwnersFileRead& result) {
    if ((info.st_mode & S_IWOTH) != 0) {
        result.because = UntrustedBecause::kOthersWrite;
        return false;
    }
    if ((info.st_mode & S_IWGRP) == 0 || GroupWritersAreOwners(object, info, owners)) return true;
    result.because = UntrustedBecause::kGroupWrites;
    result.refused_group = info.st_gid;
    return false;
}

bool TrustedOwner(const struct stat& info, const Owners& owners, OwnersFileRead& result) {
    if (owners.Trusted(info.st_uid)) return true;
    result.because = UntrustedBecause::kOwner;
    result.refused_owner = info.st_uid;
    return false;
}

bool OnlyOwnersChange(int folder_descriptor, const struct stat& folder, const Owners& owners, OwnersFileRead& result) {
    result.because = UntrustedBecause::kNotPlain;
    if (!S_ISDIR(folder.st_mode) || !TrustedOwner(folder, owners, result)) return false;
    // Others may add names to a sticky folder, never move ours: each entry's owner is checked.
    if ((folder.st_mode & S_ISVTX) != 0) return true;
    return OnlyOwnersWrite(folder_descriptor, folder, owners, result);
}

// A name this user may not reach (a file only its owner reads, a folder closed to us) is as good
// as absent: no one put anything there for us.
OwnersFileStatus StatusOfFailedOpen(int error) {
    return error == ENOENT || error == EACCES ? OwnersFileStatus::kAbsent : OwnersFileStatus::kUntrusted;
}

std::string NameOrNumber(const char* name, unsigned id) { return name != nullptr ? name : "#" + std::to_string(id); }

}  // namespace

OwnersFileRead ReadFileOfOwners(const HeldFolder& start, const std::vector<std::string>& steps, unsigned second_owner,
                                std::uintmax_t max_bytes) {
    OwnersFileRead result;
    const Owners owners{::geteuid(), static_cast<uid_t>(second_owner)};
    if (!start.IsOpen() || steps.empty()) return result;
    OwnedDescriptor folder(::fcntl(start.descriptor(), F_DUPFD_CLOEXEC, 0));
    struct stat info {};
    for (std::size_t at = 0;; ++at) {
        result.refused_at = at;
        if (folder.fd < 0 || ::fstat(folder.fd, &info) != 0 || !OnlyOwnersChange(folder.fd, info, owners, result))
            return result;
        if (at + 1 == steps.size()) break;
        OwnedDescriptor next(::openat(folder.fd, steps[at].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) {
            result.refused_at = at + 1;
            result.status = StatusOfFailedOpen(errno);
            return result;
        }
        folder = std::move(next);
    }
    result.refused_at = steps.size();
    result.because = UntrustedBecause::kNotPlain;
    // Not blocking: a FIFO put at the name is refused, not waited on.
    const OwnedDescriptor file(
        ::openat(folder.fd, steps.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) {
        result.status = StatusOfFailedOpen(errno);
        return result;
    }
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return result;
    if (info.st_uid != owners.user && info.st_uid != owners.second) {
        result.because = UntrustedBecause::kOwner;
        result.refused_owner = info.st_uid;
        return result;
    }
    if (!OnlyOwnersWrite(file.fd, info, owners, result)) return result;
    result.mode = info.st_mode & 07777;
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
    OwnersFileRead unused;
    return ::fstat(descriptor, &info) == 0 &&
           OnlyOwnersWrite(descriptor, info, Owners{::geteuid(), static_cast<uid_t>(second_owner)}, unused);
}

std::string AccountName(unsigned user) {
    std::vector<char> buffer(1 << 14);
    struct passwd entry {};
    struct passwd* found = nullptr;
    ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
    return NameOrNumber(found != nullptr ? entry.pw_name : nullptr, user);
}

std::string GroupName(unsigned group) {
    std::vector<char> buffer(1 << 16);
    struct group entry {};
    struct group* found = nullptr;
    ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
    return NameOrNumber(found != nullptr ? entry.gr_name : nullptr, group);
}

unsigned OwnerOfFile(const std::filesystem::path& file) {
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0) return ::geteuid();
    return info.st_uid;
}

}  // namespace hmi::platform
