#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/worker_process.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes' allocator interface; GCC installs no header for it.
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif

namespace hmi::platform {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

namespace {

// The sanitizers' shadow memory alone is terabytes of private mappings, so a limit on those would
// refuse the helper's own start: the cap is held on the heap the sanitizer's allocator counts, and
// the helper ends at the first allocation past it, as a failed allocation ends it otherwise.
constexpr int kOverCapStatus = 125;
std::atomic<std::uint64_t> heap_cap{0};

void EndPastTheCap(const volatile void*, std::size_t) {
    if (__sanitizer_get_current_allocated_bytes() > heap_cap.load(std::memory_order_relaxed)) ::_exit(kOverCapStatus);
}

void IgnoreFree(const volatile void*) {}

}  // namespace

bool LimitWorkingMemory(std::uint64_t bytes) {
    heap_cap = bytes;
    return __sanitizer_install_malloc_and_free_hooks(EndPastTheCap, IgnoreFree) != 0;
}

#else

bool LimitWorkingMemory(std::uint64_t bytes) {
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_DATA, &limit) == 0;
}

#endif

}  // namespace hmi::platform
