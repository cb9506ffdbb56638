#include "platform/shared_memory.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace hmi::platform {

namespace {

constexpr const char* kInitBusyText = "本机通信初始化忙";
constexpr const char* kMappingFailedText = "本机共享缓冲初始化失败";
constexpr const char* kMappingSizeText = "本机共享缓冲大小不兼容";
constexpr std::uint32_t kLockReady = 0x4C4F434Bu;

// An object that another user planted under our name must not be trusted.
bool OwnedByUs(int fd, struct stat& info)
{
    return fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

timespec RealtimeAfter(int timeout_ms)
{
    timespec at{};
    clock_gettime(CLOCK_REALTIME, &at);
    at.tv_sec += timeout_ms / 1000;
    at.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

SharedLockResult LockOutcome(SharedLock& lock, pthread_mutex_t* mutex, int result)
{
    if (result == 0)
        return SharedLockResult::Acquired;
    if (result == EOWNERDEAD) {
        if (pthread_mutex_consistent(mutex) != 0) {
            lock.Unlock();
            return SharedLockResult::Failed;
        }
        return SharedLockResult::Abandoned;
    }
    if (result == EBUSY || result == ETIMEDOUT)
        return SharedLockResult::Busy;
    return SharedLockResult::Failed;
}

}  // namespace

struct SharedLock::Block {
    std::atomic<std::uint32_t> ready;
    pthread_mutex_t mutex;
};

std::string SharedObjectPrefix()
{
    return "/AI.VisionHmi.1." + std::to_string(geteuid()) + ".";
}

std::unique_ptr<SharedLock> SharedLock::Open(const std::string& name, int timeout_ms, std::string& error)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool creator = fd >= 0;
    if (!creator && errno == EEXIST)
        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        error = kInitBusyText;
        return nullptr;
    }
    struct stat info {};
    bool usable = OwnedByUs(fd, info);
    if (usable && creator)
        usable = ftruncate(fd, sizeof(Block)) == 0;
    // The creator sizes the object right after creating it; wait for that.
    while (usable && !creator && static_cast<std::size_t>(info.st_size) < sizeof(Block)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            usable = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        usable = OwnedByUs(fd, info);
    }
    void* view = usable ? mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (view == MAP_FAILED) {
        error = kInitBusyText;
        return nullptr;
    }
    auto* block = static_cast<Block*>(view);
    if (creator) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        const int made = pthread_mutex_init(&block->mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
        if (made != 0) {
            munmap(view, sizeof(Block));
            error = kInitBusyText;
            return nullptr;
        }
        block->ready.store(kLockReady, std::memory_order_release);
    }
    while (block->ready.load(std::memory_order_acquire) != kLockReady) {
        if (std::chrono::steady_clock::now() >= deadline) {
            munmap(view, sizeof(Block));
            error = kInitBusyText;
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::unique_ptr<SharedLock>(new SharedLock(block));
}

SharedLock::~SharedLock()
{
    munmap(block_, sizeof(Block));
}

SharedLockResult SharedLock::TryLock()
{
    return LockOutcome(*this, &block_->mutex, pthread_mutex_trylock(&block_->mutex));
}

SharedLockResult SharedLock::TimedLock(int timeout_ms)
{
    const timespec at = RealtimeAfter(timeout_ms);
    return LockOutcome(*this, &block_->mutex, pthread_mutex_timedlock(&block_->mutex, &at));
}

void SharedLock::Unlock()
{
    pthread_mutex_unlock(&block_->mutex);
}

std::unique_ptr<SharedMapping> SharedMapping::Open(const std::string& name, std::size_t size, bool& created,
                                                   std::string& error)
{
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    created = fd >= 0;
    if (!created && errno == EEXIST)
        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        error = kMappingFailedText;
        return nullptr;
    }
    struct stat info {};
    if (!OwnedByUs(fd, info) || (created && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        close(fd);
        if (created)
            shm_unlink(name.c_str());
        error = kMappingFailedText;
        return nullptr;
    }
    if (!created && static_cast<std::size_t>(info.st_size) < size) {
        close(fd);
        error = kMappingSizeText;
        return nullptr;
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED) {
        error = kMappingSizeText;
        return nullptr;
    }
    return std::unique_ptr<SharedMapping>(new SharedMapping(static_cast<std::uint8_t*>(view), size));
}

SharedMapping::~SharedMapping()
{
    munmap(data_, size_);
}

void RemoveSharedObject(const std::string& name)
{
    shm_unlink(name.c_str());
}

}  // namespace hmi::platform
