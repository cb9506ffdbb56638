#pragma once

namespace hmi::platform {

// Lets the allocator keep the large blocks the program frees for its next allocations instead of
// handing each back to the system. Opening or saving a large project takes and frees tens of
// megabytes at a time (the file's text, its parsed tree, the record lists); handed back, every
// page of them is a fresh page fault at the next open, which on a virtual machine costs more than
// the reading itself. The process then holds on to what it freed, up to its largest use. Called
// once, at the start of the program, before other threads run.
void KeepFreedMemoryForReuse();

}  // namespace hmi::platform
