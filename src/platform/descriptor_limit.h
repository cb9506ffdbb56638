#pragma once

namespace hmi::platform {

// Lifts the process's open-descriptor limit to the most it may have. A runtime at the caps
// holds a connection per device (up to 1024) beside its databases, logs and display; the usual
// soft limit of a login session (1024) would refuse those last sockets and database files.
void RaiseDescriptorLimit();

}  // namespace hmi::platform
