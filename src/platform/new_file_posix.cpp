/*
 * Wraps one write-only descriptor from exclusive creation to close. Create has to succeed first:
 * until then, and again after Close, Write, SetPermissions and Sync fail with EBADF. Each failure
 * leaves its errno in error_, which a later success does not clear; only Create resets it.
 */
#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

namespace hmi::platform {

NewFile::~NewFile() { Close(); }

// The source is left at -1, so its destructor closes nothing.
NewFile::NewFile(NewFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)), error_(other.error_) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        Close();
        descriptor_ = std::exchange(other.descriptor_, -1);
        error_ = other.error_;
    }
    return *this;
}

bool NewFile::Create(const std::filesystem::path& path) {
    Close();
    error_ = 0;
    // The umask still narrows 0644 here; SetPermissions gives exact bits because fchmod ignores
    // the umask.
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor_ < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool NewFile::Write(const void* data, std::size_t size) {
    if (descriptor_ < 0) {
        error_ = EBADF;
        return false;
    }
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, next, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            return false;
        }
        // If 4 of 10 bytes were taken, the next pass offers the remaining 6.
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool NewFile::SetPermissions(unsigned permissions) {
    if (descriptor_ < 0) {
        error_ = EBADF;
        return false;
    }
    if (::fchmod(descriptor_, static_cast<mode_t>(permissions & 0777)) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool NewFile::Sync() {
    if (descriptor_ < 0) {
        error_ = EBADF;
        return false;
    }
    if (::fsync(descriptor_) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool NewFile::Close() {
    if (descriptor_ < 0) {
        return true;
    }
    // The member becomes -1 before close runs, so a failed close is never repeated on a number
    // another open may have reused. EINTR counts as closed for the same reason.
    const int result = ::close(std::exchange(descriptor_, -1));
    if (result != 0 && errno != EINTR) {
        error_ = errno;
        return false;
    }
    return true;
}

}  // namespace hmi::platform
