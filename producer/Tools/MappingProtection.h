// Whether memory may also be executed: asked of the system at the call where the kernel has the
// mapping query (Linux 6.11 and later), else found in the map list kept from its last reading.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the page-aligned range lies wholly in mappings none of which may be executed. False when
// the system cannot answer.
bool MappedWithoutExecute(uintptr_t nStart, size_t nLength);
// The answer from the kept map list: read again when it does not place the whole range without
// execute, so a refusal is always decided on the list as it is now. A page made executable since
// the last reading, at an address the list places, is taken as it was: writing it does not fault.
bool KeptListWithoutExecute(uintptr_t nStart, size_t nLength);

// The loader's count of objects loaded so far: a load may change the threads' stacks' protection.
unsigned long long LoadsSoFar();

// Around a fork: the kept list is held still while the process is copied, and the child asks about
// its own mappings, not the parent's.
void MappingProtectionForkPrepare();
// Makes what the fork handlers use, for the library to make before it registers them.
void MappingProtectionMakeStatics();
void MappingProtectionForkParent();
void MappingProtectionForkChild();
