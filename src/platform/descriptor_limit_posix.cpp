/*
 * Raises the soft descriptor limit to the hard one, which needs no privilege; if either call
 * fails, the limit stays as it was.
 */
#include "platform/descriptor_limit.h"

#include <sys/resource.h>

namespace hmi::platform {

void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace hmi::platform
