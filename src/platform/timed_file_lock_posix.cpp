/*
 * Takes an flock without blocking, sleeping briefly between tries until a steady-clock deadline.
 * The file's content tells how the last holder ended: a holder writes its process id and empties
 * the file on orderly release, so a new holder finding text knows the lock was abandoned. The mark
 * is read and changed only under the lock.
 */
#include "platform/timed_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/error_text.h"

namespace hmi::platform {
namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(2);

// The holder's process id while it holds the lock; emptied when it lets go in order.
void MarkHolder(int fd) {
    const std::string mark = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, mark.data(), mark.size(), 0);
    }
}

bool HasHolderMark(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_size > 0;
}

}  // namespace

TimedFileLock::~TimedFileLock() {
    if (fd_ < 0) return;
    if (held_) {
        // Emptied before the close, which drops the lock: truncating afterwards could wipe the
        // next holder's mark.
        [[maybe_unused]] const int truncated = ::ftruncate(fd_, 0);
    }
    ::close(fd_);
}

TimedFileLock::Outcome TimedFileLock::Acquire(const std::filesystem::path& file, int timeout_ms) {
    // A file left open by an earlier call is reused; `file` then only serves the error texts.
    if (fd_ < 0) {
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            error_ = "lock file " + file.string() + ": " + (fd_ < 0 ? ErrorText(errno) : "not a regular file");
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            return Outcome::kOpenFailed;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK) {
            error_ = "lock file " + file.string() + ": " + ErrorText(error);
            return Outcome::kLockFailed;
        }
        // Checked after a try, so a limit of 0 still tries once.
        if (std::chrono::steady_clock::now() >= deadline) {
            error_ = "lock file " + file.string() + " held by another process";
            return Outcome::kTimedOut;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    held_ = true;
    // Must come before MarkHolder, which overwrites the previous holder's mark.
    const bool abandoned = HasHolderMark(fd_);
    MarkHolder(fd_);
    return abandoned ? Outcome::kAbandoned : Outcome::kAcquired;
}

}  // namespace hmi::platform
