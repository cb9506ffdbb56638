#include "platform/large_buffers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/large_pages.h"

namespace hmi::platform {
namespace {

// The large buffers handed out; few live at a time, so a list is enough.
class LargeBuffers {
public:
    void* Add(std::size_t bytes) {
        LargePageMemory memory(bytes);
        void* const address = memory.data();
        if (address == nullptr) return nullptr;
        const std::lock_guard<std::mutex> lock(mutex_);
        buffers_.push_back(std::move(memory));
        return address;
    }

    // Whether `address` was one of them; it is gone if it was.
    bool Remove(void* address) {
        LargePageMemory removed;
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = std::find_if(buffers_.begin(), buffers_.end(),
                                        [address](const LargePageMemory& memory) { return memory.data() == address; });
        if (found == buffers_.end()) return false;
        removed = std::move(*found);
        *found = std::move(buffers_.back());
        buffers_.pop_back();
        return true;
    }

private:
    std::mutex mutex_;
    std::vector<LargePageMemory> buffers_;
};

// Never destroyed: buffers may be freed by objects destroyed after everything static.
LargeBuffers& Buffers() {
    static LargeBuffers* const buffers = new LargeBuffers;
    return *buffers;
}

}  // namespace

void* AllocateBuffer(std::size_t bytes) {
    if (bytes >= kLargeBufferBytes) {
        if (void* const address = Buffers().Add(bytes)) return address;
    }
    return std::malloc(bytes);
}

void FreeBuffer(void* address) {
    // Only large pages' starts were handed out as large buffers: the heap's blocks go back at once.
    const bool may_be_large = reinterpret_cast<std::uintptr_t>(address) % kLargePageBytes == 0;
    if (address == nullptr || (may_be_large && Buffers().Remove(address))) return;
    std::free(address);
}

}  // namespace hmi::platform
