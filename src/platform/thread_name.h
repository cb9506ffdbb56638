#pragma once

namespace hmi::platform {

// Names the calling thread for the system's process tools (at most 15 characters are kept), so
// that a thread's CPU time and wake-ups can be told apart from the others'.
void NameCurrentThread(const char* name);

}  // namespace hmi::platform
