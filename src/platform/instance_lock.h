#pragma once

#include <filesystem>
#include <string>

// A named, per-user mutex that tells whether another process already runs: an exclusive flock on
// a lock file. The kernel frees it when the holding process ends, however it ends.
namespace hmi::platform {

class InstanceLock {
public:
    enum class State {
        kAcquired,       // this process holds the lock until the object is destroyed
        kHeldElsewhere,  // another living process holds it
        kFailed,         // the lock file could not be used; error() says why
    };

    // Never blocks. The lock file is created (mode 0600) when missing; a symbolic link is refused.
    // The descriptor is not inherited by started programs, so a child cannot keep the lock alive.
    static InstanceLock Acquire(const std::filesystem::path& lock_file);

    InstanceLock() = default;
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    State state() const { return state_; }
    const std::string& error() const { return error_; }

private:
    InstanceLock(State state, int fd, std::string error);
    void Release();

    State state_ = State::kFailed;
    int fd_ = -1;
    std::string error_ = "not acquired";
};

}  // namespace hmi::platform
