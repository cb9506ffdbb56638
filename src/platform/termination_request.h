#pragma once

namespace hmi::platform {

// The system asking the process to end (a service stop, a logout, a closed terminal) is turned
// into a request the frame loop takes like the window's close, so the process ends in order
// and stores everything it accepted. A second such signal ends the process at once.
void WatchTerminationRequests();

// True once after a termination request arrived.
bool TakeTerminationRequest();

}  // namespace hmi::platform
