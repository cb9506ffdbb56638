#pragma once

// Why a child forked while other threads of the test may allocate cannot allocate in this build,
// or null when it can.
//
// The C library's allocator holds its own locks across a fork; this compiler's address sanitizer
// allocator does not. A child forked while another thread is inside it waits for ever on the lock
// of one size class of the sanitizer's primary allocator (SizeClassAllocator64::GetFromAllocator,
// under malloc or operator new at the child's first allocation of that size: ours, the C++
// library's, or the loader's for a library's thread-local storage), a lock no code of ours can
// take. The plain and thread-sanitizer builds run these tests.
inline const char* ForkBesideThreadsRefusal() {
#if defined(__SANITIZE_ADDRESS__)
    return "the address sanitizer's allocator is not held across a fork";
#else
    return nullptr;
#endif
}
