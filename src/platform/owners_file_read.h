#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/held_folder.h"

namespace hmi::platform {

enum class OwnersFileStatus {
    kRead,
    kAbsent,     // nothing has the name, a folder on the way is missing, or this user may not reach it
    kUntrusted,  // a link, no regular file, a file of another owner, or a folder someone else can change
    kTooLarge,   // larger than the caller allows; `size` tells how large
    kNotRead,    // a read failed, or the file changed size while it was read
};

// Why a file or a folder on its way was not trusted.
enum class UntrustedBecause {
    kNotPlain,     // a link, no folder where one was due, or no regular file
    kOwner,        // owned by another account; `refused_owner` says whose
    kOthersWrite,  // every user may write it
    kGroupWrites,  // its group (or its access list) lets someone else write it; `refused_group` says which
};

struct OwnersFileRead {
    OwnersFileStatus status = OwnersFileStatus::kUntrusted;
    // For kUntrusted: how many of the steps lead to what was refused (0 is `start` itself), and why.
    std::size_t refused_at = 0;
    UntrustedBecause because = UntrustedBecause::kNotPlain;
    unsigned refused_owner = 0;
    unsigned refused_group = 0;
    std::uintmax_t size = 0;
    unsigned mode = 0;  // the file's permission bits, once it is opened
    std::string bytes;  // the whole file when read
};

// Reads the file reached from `start` through the folders `steps` (its name last) when only this
// user, `second_owner` and the system could have put it there: every step is taken without
// following a link, `start` and each folder on the way belong to one of them and no one else may
// change what is in it (a sticky folder only keeps others from moving what is not theirs, which is
// checked entry by entry), and the file is a regular file of this user or of `second_owner` that no
// one else may write. A file or folder its group may write counts as one no one else may change only
// while the group holds no one but them, and one with an access list only while every user and group
// the list lets write is one of them. Nothing is changed on the way: no mode, no folder, no file.
OwnersFileRead ReadFileOfOwners(const HeldFolder& start, const std::vector<std::string>& steps, unsigned second_owner,
                                std::uintmax_t max_bytes);

// Whether no one but this user, `second_owner` and the system may write the open file or folder
// `descriptor`, by the rule above: not others, its group only while it holds no one else, and no
// user or group its access list names besides them.
bool OnlyOwnersMayWrite(int descriptor, unsigned second_owner);

// The name of account `user` ("#1234" for one the database does not know), and of group `group`.
std::string AccountName(unsigned user);
std::string GroupName(unsigned group);

// The user that owns `file` (its link followed); this process's user when it cannot be asked.
unsigned OwnerOfFile(const std::filesystem::path& file);

}  // namespace hmi::platform
