/*
 * Builds a named lock and a named memory block on POSIX shared memory. Both try an exclusive
 * create first, so exactly one process knows it is the creator, and otherwise open what exists,
 * after checking owner and mode. The lock also keeps a state word beside its mutex, which tells
 * openers when the mutex may be used. Closing a lock or mapping only unmaps it; the object stays
 * until RemoveSharedObject, and SharedObjectUsers tells whether anyone still holds it.
 */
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
#include <filesystem>
#include <fstream>
#include <thread>

namespace hmi::platform {

namespace {

constexpr const char* kInitBusyText = "本机通信初始化忙";
constexpr const char* kMappingFailedText = "本机共享缓冲初始化失败";
constexpr const char* kMappingSizeText = "本机共享缓冲大小不兼容";
// Must stay zero: newly sized shared memory is filled with zeros, so a fresh block starts out
// unclaimed.
constexpr std::uint32_t kLockUnclaimed = 0;
constexpr std::uint32_t kLockClaimed = 0x494E4954u;
constexpr std::uint32_t kLockReady = 0x4C4F434Bu;

// An object that another user planted under our name must not be trusted.
bool OwnedByUs(int fd, struct stat& info) {
    return fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// How long ago the object was created or last resized.
long long AgeMs(const struct stat& info) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The nanosecond part may be negative: from 9.9 s to 10.1 s it is 1000 - 800 = 200 ms.
    return (static_cast<long long>(now.tv_sec) - info.st_ctim.tv_sec) * 1000 +
           (now.tv_nsec - info.st_ctim.tv_nsec) / 1000000;
}

bool InitialiseMutex(pthread_mutex_t& mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Without the shared attribute the mutex is not valid between processes; without the robust
    // one a holder's death would block the others instead of giving EOWNERDEAD.
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const bool made = pthread_mutex_init(&mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return made;
}

// pthread_mutex_timedlock takes an absolute time on the realtime clock, not a duration.
timespec RealtimeAfter(int timeout_ms) {
    timespec at{};
    clock_gettime(CLOCK_REALTIME, &at);
    at.tv_sec += timeout_ms / 1000;
    at.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    // The nanoseconds must stay below one second: 1500 ms after 10.7 s gives 11 s and 1200000000
    // ns, carried over to 12.2 s.
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

// Acquired and Abandoned both mean that the caller now holds the lock and must unlock it.
SharedLockResult LockOutcome(SharedLock& lock, pthread_mutex_t* mutex, int result) {
    if (result == 0) return SharedLockResult::Acquired;
    if (result == EOWNERDEAD) {
        if (pthread_mutex_consistent(mutex) != 0) {
            // Unlocking without having made the mutex consistent leaves it unrecoverable, so later
            // attempts end in Failed too.
            lock.Unlock();
            return SharedLockResult::Failed;
        }
        return SharedLockResult::Abandoned;
    }
    if (result == EBUSY || result == ETIMEDOUT) return SharedLockResult::Busy;
    return SharedLockResult::Failed;
}

}  // namespace

// Lies in shared memory, so every process using the lock must agree on this layout.
struct SharedLock::Block {
    std::atomic<std::uint32_t> ready;
    pthread_mutex_t mutex;
};

// The final dot keeps one user's prefix from being the start of another's, as 100 would be of
// 1000. The leading slash is also what lets SharedObjectUsers join a name to "/dev/shm".
std::string SharedObjectPrefix() { return "/AI.VisionHmi.1." + std::to_string(geteuid()) + "."; }

std::unique_ptr<SharedLock> SharedLock::Open(const std::string& name, int timeout_ms, std::string& error) {
    // Allocated before anything is opened, so running out of memory here leaves no descriptor or
    // mapping behind.
    std::unique_ptr<SharedLock> lock(new SharedLock(nullptr));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool creator = fd >= 0;
    if (!creator && errno == EEXIST) fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        error = kInitBusyText;
        return nullptr;
    }
    // The creator sizes and initialises the object right after creating it. One left unsized or
    // uninitialised for longer than a creator waits lost its creator, and is taken over.
    bool may_initialise = creator;
    struct stat info {};
    bool usable = OwnedByUs(fd, info);
    if (usable && creator) usable = ftruncate(fd, sizeof(Block)) == 0;
    // Touching a mapped page beyond the object's end raises SIGBUS, so an opener waits for the
    // full size before mapping.
    while (usable && !creator && static_cast<std::size_t>(info.st_size) < sizeof(Block)) {
        // With a timeout of 200 ms, an object last changed 250 ms ago is taken over at once, while
        // one 50 ms old is given more time.
        if (AgeMs(info) >= timeout_ms) {
            usable = ftruncate(fd, sizeof(Block)) == 0;
            may_initialise = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            usable = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        usable = OwnedByUs(fd, info);
    }
    void* view = usable ? mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    auto* block = static_cast<Block*>(view);
    bool ready = false;
    while (view != MAP_FAILED) {
        // Acquire pairs with the release store below: whoever reads the ready state also sees the
        // finished mutex.
        std::uint32_t state = block->ready.load(std::memory_order_acquire);
        if (state == kLockReady) {
            ready = true;
            break;
        }
        may_initialise = may_initialise || (OwnedByUs(fd, info) && AgeMs(info) >= timeout_ms);
        // Only the one that claims the block initialises it, so a slow creator and an opener
        // that gave up on it never both do.
        if (may_initialise && state == kLockUnclaimed &&
            block->ready.compare_exchange_strong(state, kLockClaimed, std::memory_order_acq_rel)) {
            ready = InitialiseMutex(block->mutex);
            // A failed initialisation puts the block back to unclaimed, so another process can
            // try.
            block->ready.store(ready ? kLockReady : kLockUnclaimed, std::memory_order_release);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The mapping stays valid without its descriptor.
    close(fd);
    if (!ready) {
        if (view != MAP_FAILED) munmap(view, sizeof(Block));
        error = kInitBusyText;
        return nullptr;
    }
    // From here the lock's destructor does the unmapping; until now the failure paths did it.
    lock->block_ = block;
    return lock;
}

SharedLock::~SharedLock() {
    if (block_ != nullptr) munmap(block_, sizeof(Block));
}

SharedLockResult SharedLock::TryLock() {
    return LockOutcome(*this, &block_->mutex, pthread_mutex_trylock(&block_->mutex));
}

SharedLockResult SharedLock::TimedLock(int timeout_ms) {
    const timespec at = RealtimeAfter(timeout_ms);
    return LockOutcome(*this, &block_->mutex, pthread_mutex_timedlock(&block_->mutex, &at));
}

void SharedLock::Unlock() { pthread_mutex_unlock(&block_->mutex); }

// The created flag is set even when the call fails later on.
std::unique_ptr<SharedMapping> SharedMapping::Open(const std::string& name, std::size_t size, bool& created,
                                                   std::string& error) {
    // Allocated before the object is made: a failure after creating it would leave it without
    // its header.
    std::unique_ptr<SharedMapping> mapping(new SharedMapping(nullptr, size));
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    created = fd >= 0;
    if (!created && errno == EEXIST) fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        error = kMappingFailedText;
        return nullptr;
    }
    struct stat info {};
    if (!OwnedByUs(fd, info) || (created && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        close(fd);
        // Only an object made by this call is removed; one that already existed is left to its
        // users.
        if (created) shm_unlink(name.c_str());
        error = kMappingFailedText;
        return nullptr;
    }
    // For a new object info still holds the size from before ftruncate, so only existing ones are
    // compared. A larger one is accepted, with just the first size bytes mapped.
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
    mapping->data_ = static_cast<std::uint8_t*>(view);
    return mapping;
}

SharedMapping::~SharedMapping() {
    if (data_ != nullptr) munmap(data_, size_);
}

void RemoveSharedObject(const std::string& name) { shm_unlink(name.c_str()); }

// Counts holds, not processes: each matching line in maps and each matching descriptor adds one.
// Since Open closes its descriptor, a peer using a mapping normally shows up through maps alone.
int SharedObjectUsers(const std::string& name) {
    const std::string path = "/dev/shm" + name;
    int users = 0;
    std::error_code error;
    for (const std::filesystem::directory_entry& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream maps(process.path() / "maps");
        std::string line;
        while (std::getline(maps, line)) {
            // The path must end the line and follow a space, so a longer path with the same ending
            // is not counted. The length test comes first because the subtractions are unsigned.
            if (line.size() > path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0 &&
                line[line.size() - path.size() - 1] == ' ')
                ++users;
        }
        std::error_code unreadable;
        for (const std::filesystem::directory_entry& descriptor :
             std::filesystem::directory_iterator(process.path() / "fd", unreadable)) {
            std::error_code gone;
            // A process or descriptor that vanishes during the scan gives an empty path, which
            // does not match.
            if (std::filesystem::read_symlink(descriptor.path(), gone) == path) ++users;
        }
    }
    return users;
}

}  // namespace hmi::platform
