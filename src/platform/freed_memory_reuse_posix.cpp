#include "platform/freed_memory_reuse.h"

#include <malloc.h>

namespace hmi::platform {

void KeepFreedMemoryForReuse() {
    // Blocks up to the largest one an open takes (the text of a 64 MiB file) come from the heap,
    // and the heap's free top is kept up to twice that. Setting either also ends glibc's own
    // threshold adjustment, which made a block of the size just freed a fresh mapping again.
    constexpr int kLargestReusedBlock = 128 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargestReusedBlock);
    mallopt(M_TRIM_THRESHOLD, 2 * kLargestReusedBlock);
}

}  // namespace hmi::platform
