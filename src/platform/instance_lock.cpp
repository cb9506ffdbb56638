/*
 * Takes an exclusive, non-blocking flock on a file and returns the outcome as a movable object.
 * Acquire opens the file, checks what it opened, then locks it, and a step that fails leaves no
 * descriptor open. Only the acquired state carries a descriptor, and closing it in Release gives
 * the lock up.
 */
#include "platform/instance_lock.h"

#include "platform/error_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace hmi::platform {
namespace {

std::string Reason(const std::filesystem::path& lock_file, const std::string& what, int error) {
    return "lock file " + lock_file.string() + " " + what + ": " + ErrorText(error);
}

}  // namespace

InstanceLock::InstanceLock(State state, int fd, std::string error) : state_(state), fd_(fd), error_(std::move(error)) {}

// The source is left with -1, so its destructor closes nothing and the lock stays with the new
// object.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : state_(other.state_), fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        Release();
        state_ = other.state_;
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::move(other.error_);
    }
    return *this;
}

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

InstanceLock InstanceLock::Acquire(const std::filesystem::path& lock_file) {
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        if (error == ELOOP) {
            return InstanceLock(State::kFailed, -1, "lock file " + lock_file.string() + " is a symbolic link");
        }
        return InstanceLock(State::kFailed, -1, Reason(lock_file, "cannot be opened", error));
    }
    struct stat info {};
    // Looks at the open descriptor, not the path, so the file checked is the one locked below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return InstanceLock(State::kFailed, -1, "lock file " + lock_file.string() + " is not a regular file");
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) continue;
        ::close(fd);
        // flock belongs to the open file, so a second Acquire within this process ends here too.
        if (error == EWOULDBLOCK) return InstanceLock(State::kHeldElsewhere, -1, {});
        return InstanceLock(State::kFailed, -1, Reason(lock_file, "cannot be locked", error));
    }
    return InstanceLock(State::kAcquired, fd, {});
}

}  // namespace hmi::platform
