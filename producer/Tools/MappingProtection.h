// Whether memory may also be executed, asked of the system at the call.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the page-aligned range lies wholly in mappings none of which may be executed, as the
// system answers now. False when it cannot answer.
bool MappedWithoutExecute(uintptr_t nStart, size_t nLength);
// The same from the map list read whole: the answer on kernels without the mapping query.
bool ListedWithoutExecute(uintptr_t nStart, size_t nLength);

// The loader's count of objects loaded so far: a load may change the threads' stacks' protection.
unsigned long long LoadsSoFar();

// Around a fork: the child asks about its own mappings, not the parent's.
void MappingProtectionForkChild();
