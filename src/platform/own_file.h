#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/held_folder.h"

namespace hmi::platform {

// A regular file of this process's user, opened for reading below a held folder without following
// a link and checked on its descriptor: what it says (its bytes, its mode, its identity) is never
// another user's, nor what a link leads to.
class OwnFile {
public:
    OwnFile() = default;
    OwnFile(const HeldFolder& folder, const std::string& name);
    ~OwnFile();
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    bool IsOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    // 0 when open; ENOENT when nothing has the name, ELOOP for a link, EINVAL for anything but a
    // regular file, EPERM for another user's file, otherwise the open's errno.
    int error() const { return error_; }
    // The permission bits (rwx for owner, group and others).
    unsigned permissions() const { return permissions_; }
    std::uintmax_t size() const { return size_; }
    const FileIdentity& identity() const { return identity_; }
    // Gives the file exactly these permission bits, whatever they were.
    bool SetPermissions(unsigned permissions);
    // Every byte from the start; false when it cannot be read or holds more than `max_bytes`.
    bool ReadAll(std::vector<char>& bytes, std::uintmax_t max_bytes) const;

private:
    int descriptor_ = -1;
    int error_ = 0;
    unsigned permissions_ = 0;
    std::uintmax_t size_ = 0;
    FileIdentity identity_;
};

// Every byte of the file open as `descriptor`, from its start; false when it cannot be read or holds
// more than `max_bytes`, however it grows while it is read.
bool ReadAllOpen(int descriptor, std::vector<char>& bytes, std::uintmax_t max_bytes);

}  // namespace hmi::platform
