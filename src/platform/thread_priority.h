#pragma once

namespace hmi::platform {

// Puts the calling thread's work behind the GUI thread's: a frame that wakes while pictures are
// decoded or sent to the device gets a processor at once rather than after their time slices.
// Such a thread must not hold a lock that a frame waits for any longer than a moment.
void LowerCurrentThreadPriority();

}  // namespace hmi::platform
