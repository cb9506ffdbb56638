/*
 * Reads the thread's CPU clock as one number: 2 s and 5 ns give 2000000005.
 */
#include "platform/thread_processor_time.h"

#include <time.h>

namespace hmi::platform {

std::int64_t ThreadProcessorNanoseconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<std::int64_t>(used.tv_sec) * 1000000000 + used.tv_nsec;
}

}  // namespace hmi::platform
