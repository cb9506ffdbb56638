#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace hmi::platform {

void LowerCurrentThreadPriority() {
    // A tenth of a processor against a busy thread of the usual priority, not starved: such a
    // thread may hold a lock of the graphics driver for a moment.
    constexpr int kNiceness = 10;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
}

}  // namespace hmi::platform
