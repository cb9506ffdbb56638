#include "platform/large_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

namespace hmi::platform {
namespace {

constexpr std::uintptr_t kLargePage = kLargePageBytes;

std::size_t WholeLargePages(std::size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

// The whole large pages that hold `bytes`; none for nothing, nor for a size no memory holds, which
// rounded up past the largest size wraps to nothing.
std::size_t PagesFor(std::size_t bytes) {
    const std::size_t size = WholeLargePages(bytes);
    return size < bytes ? 0 : size;
}

// Advises the whole large pages within the range only: the pages around them may hold someone
// else's data.
void AdviseWholeLargePages(void* address, std::size_t bytes, int advice) {
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
}

// `size` bytes, a multiple of the large page, mapped at a large page's start; nullptr when the
// system has none.
void* MapAligned(std::size_t size) {
    // Mapped a large page longer, then cut to an aligned run: only an aligned run can take them.
    void* mapped = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > begin) munmap(mapped, aligned - begin);
    const std::uintptr_t end = begin + size + kLargePage;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    return reinterpret_cast<void*>(aligned);
}

// Pages mapped ahead and written once by a thread of their own, from the front, while memory is
// taken from the front as well. A mapping's parts are unmapped each on its own, so every piece
// taken is memory of its own. The thread writes only what is not taken, holding the lock, and only
// zeros into memory never written: what it writes is what the memory already held.
class PreparedPages {
public:
    // Never destroyed: memory may be taken by objects made after everything static is gone.
    static PreparedPages& Instance() {
        static PreparedPages* const pages = new PreparedPages;
        return *pages;
    }

    void Prepare(std::size_t bytes) {
        Stop();
        const std::size_t size = WholeLargePages(bytes);
        void* const mapped = size > 0 ? MapAligned(size) : nullptr;
        if (mapped == nullptr) return;
        // Written whole by a thread of its own, which may wait for the system to find them.
        PreferLargePages(mapped, size);
        const std::lock_guard<std::mutex> lock(mutex_);
        next_ = reinterpret_cast<std::uintptr_t>(mapped);
        written_to_ = next_;
        end_ = next_ + size;
        stopping_ = false;
        written_ = false;
        writer_ = std::thread([this] { Write(); });
    }

    void Await() {
        std::unique_lock<std::mutex> lock(mutex_);
        written_changed_.wait(lock, [this] { return written_; });
    }

    // The first `size` bytes not taken, when as many are left.
    void* Take(std::size_t size) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (end_ - next_ < size) return nullptr;
        void* const taken = reinterpret_cast<void*>(next_);
        next_ += size;
        return taken;
    }

private:
    // How long pages not taken are kept: the frames that open a page take theirs within it.
    static constexpr std::chrono::seconds kKept{5};
    // Each first write of a step of the system's small pages; one large page taken as a whole.
    static constexpr std::uintptr_t kSmallPage = 4096;

    void Write() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (std::uintptr_t at = std::max(written_to_, next_); at < end_ && !stopping_; at = std::max(at, next_)) {
            const std::uintptr_t step_end = std::min(at + kLargePage, end_);
            for (std::uintptr_t page = at; page < step_end; page += kSmallPage)
                *reinterpret_cast<volatile char*>(page) = 0;
            at = written_to_ = step_end;
            // Lets a frame waiting to take memory in between.
            lock.unlock();
            lock.lock();
        }
        written_ = true;
        written_changed_.notify_all();
        written_changed_.wait_for(lock, kKept, [this] { return stopping_; });
        if (end_ > next_) munmap(reinterpret_cast<void*>(next_), end_ - next_);
        next_ = end_;
    }

    void Stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        written_changed_.notify_all();
        if (writer_.joinable()) writer_.join();
    }

    std::mutex mutex_;
    std::condition_variable written_changed_;
    std::uintptr_t next_ = 0;
    std::uintptr_t end_ = 0;
    std::uintptr_t written_to_ = 0;
    bool stopping_ = false;
    bool written_ = true;
    std::thread writer_;
};

}  // namespace

void PrepareLargePages(std::size_t bytes) { PreparedPages::Instance().Prepare(bytes); }

void AwaitPreparedLargePages() { PreparedPages::Instance().Await(); }

void PreferLargePages(void* address, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    AdviseWholeLargePages(address, bytes, MADV_HUGEPAGE);
#else
    (void)address;
    (void)bytes;
#endif
}

void PreferSmallPages(void* address, std::size_t bytes) {
#if defined(MADV_NOHUGEPAGE)
    AdviseWholeLargePages(address, bytes, MADV_NOHUGEPAGE);
#else
    (void)address;
    (void)bytes;
#endif
}

LargePageMemory::LargePageMemory(std::size_t bytes, PageUse use) : LargePageMemory(Prepared(bytes)) {
    const std::size_t size = PagesFor(bytes);
    if (data_ != nullptr || size == 0) return;
    data_ = MapAligned(size);
    if (data_ == nullptr) return;
    size_ = size;
    if (use == PageUse::kWrittenWhole) PreferLargePages(data_, bytes);
}

LargePageMemory LargePageMemory::Prepared(std::size_t bytes) {
    LargePageMemory memory;
    const std::size_t size = PagesFor(bytes);
    if (size == 0) return memory;
    memory.data_ = PreparedPages::Instance().Take(size);
    if (memory.data_ != nullptr) memory.size_ = size;
    return memory;
}

LargePageMemory::~LargePageMemory() {
    if (data_ != nullptr) munmap(data_, size_);
}

LargePageMemory::LargePageMemory(LargePageMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargePageMemory& LargePageMemory::operator=(LargePageMemory&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

}  // namespace hmi::platform
