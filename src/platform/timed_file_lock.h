#pragma once

#include <filesystem>
#include <string>

// An exclusive lock on a lock file shared by every process of this user, waited for up to a
// time limit. The kernel frees it when the holder dies; a holder that dies without letting go
// leaves its mark in the file, so the next taker learns the lock was abandoned.
namespace hmi::platform {

class TimedFileLock {
public:
    enum class Outcome {
        kAcquired,
        kAbandoned,  // acquired after a holder that ended without releasing it
        kTimedOut,
        kOpenFailed,
        kLockFailed,
    };

    TimedFileLock() = default;
    TimedFileLock(const TimedFileLock&) = delete;
    TimedFileLock& operator=(const TimedFileLock&) = delete;
    // Releases the lock when held and closes the file.
    ~TimedFileLock();

    // Opens (creates 0600, no symbolic link) the file and waits up to timeout_ms for the lock.
    // The file stays open after a failure until the object goes.
    Outcome Acquire(const std::filesystem::path& file, int timeout_ms);

    bool open() const { return fd_ >= 0; }
    bool held() const { return held_; }
    // Why the last Acquire failed.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    bool held_ = false;
    std::string error_;
};

}  // namespace hmi::platform
