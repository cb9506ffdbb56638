/*
 * Decides whether a page range is mapped without a gap and without execute permission.
 * MappedWithoutExecute first asks the kernel about one mapping after another through a descriptor
 * kept in g_nMapList, and falls back to a parsed copy of the map list when the query is missing or
 * gives no clear answer. The descriptor is shared through an atomic, the copy through a
 * reader-writer lock. The fork functions hold that lock across the copy of the process and make
 * the child open a descriptor of its own.
 */
#include "Tools/MappingProtection.h"

#include <fcntl.h>
#include <link.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace {

// The kernel's query of one mapping by address on an open map list (Linux 6.11 and later).
struct MAPPING_QUERY {
    uint64_t nSize;
    // Left at zero, which asks for the mapping that contains the address and not for the next one
    // after a gap.
    uint64_t nQueryFlags;
    uint64_t nQueryAddress;
    uint64_t nStart;
    uint64_t nEnd;
    uint64_t nFlags;
    uint64_t nPageSize;
    uint64_t nOffset;
    uint64_t nInode;
    uint32_t nDevMajor;
    uint32_t nDevMinor;
    uint32_t nNameSize;
    uint32_t nBuildIdSize;
    uint64_t nNameAddress;
    uint64_t nBuildIdAddress;
};
const unsigned long MAPPING_QUERY_REQUEST = _IOWR('f', 17, MAPPING_QUERY);
const uint64_t MAPPING_EXECUTABLE = 0x04;

const int NOT_OPENED = -2;
// Both markers are negative, so a test for zero or above finds a usable descriptor.
const int NO_QUERY = -1;
// The map list kept open for the query, NO_QUERY where the kernel has none.
std::atomic<int> g_nMapList{NOT_OPENED};

int MapListForQuery() {
    int nFd = g_nMapList.load();
    if (nFd != NOT_OPENED) return nFd;
    const int nOpened = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    MAPPING_QUERY query = {};
    query.nSize = sizeof query;
    // This address is surely mapped, so a failed query tells of the kernel and not of the address.
    query.nQueryAddress = reinterpret_cast<uintptr_t>(&g_nMapList);
    const int nUsable = nOpened >= 0 && ioctl(nOpened, MAPPING_QUERY_REQUEST, &query) == 0 ? nOpened : NO_QUERY;
    if (nUsable == NO_QUERY && nOpened >= 0) close(nOpened);
    int nExpected = NOT_OPENED;
    if (g_nMapList.compare_exchange_strong(nExpected, nUsable)) return nUsable;
    // Another thread opened it first.
    if (nUsable >= 0) close(nUsable);
    // The failed exchange has put the winner's value into nExpected.
    return nExpected;
}

enum class Answer { kWithoutExecute, kRefused, kUnknown };

Answer QueryMappings(int nFd, uintptr_t nStart, uintptr_t nEnd) {
    for (uintptr_t nNext = nStart; nNext < nEnd;) {
        MAPPING_QUERY query = {};
        query.nSize = sizeof query;
        query.nQueryAddress = nNext;
        // No mapping at the address is a gap and thus a final refusal; other errors leave the
        // decision to the kept list.
        if (ioctl(nFd, MAPPING_QUERY_REQUEST, &query) != 0)
            return errno == ENOENT ? Answer::kRefused : Answer::kUnknown;
        // An answer that does not contain nNext could skip a gap or keep the loop from advancing.
        if (query.nStart > nNext || query.nEnd <= nNext) return Answer::kUnknown;
        if ((query.nFlags & MAPPING_EXECUTABLE) != 0) return Answer::kRefused;
        nNext = query.nEnd;
    }
    return Answer::kWithoutExecute;
}

struct MAPPING {
    uintptr_t nFrom;
    uintptr_t nTo;
    bool bExecutable;
};

// The map list as last read, for kernels without the query. Held only to look up or to swap in a
// list read outside it.
struct KEPT_LIST {
    std::shared_mutex lock;
    std::vector<MAPPING> mappings;
};

KEPT_LIST& Kept() {
    static KEPT_LIST kept;
    return kept;
}

// Appends in the order of the map list, ascending by address, which the binary search in
// PlacedWithoutExecute relies on.
bool ReadMapList(std::vector<MAPPING>* pMappings) {
    FILE* pMaps = fopen("/proc/self/maps", "re");
    if (pMaps == nullptr) return false;
    char line[512];
    bool bLineStart = true;
    while (fgets(line, sizeof line, pMaps) != nullptr) {
        const bool bWasLineStart = bLineStart;
        // A line longer than the buffer (a long path) goes on in the next read.
        bLineStart = strchr(line, '\n') != nullptr;
        uintptr_t nFrom = 0, nTo = 0;
        char perms[5] = {};
        if (bWasLineStart && sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &nFrom, &nTo, perms) == 3)
            pMappings->push_back({nFrom, nTo, perms[2] == 'x'});
    }
    fclose(pMaps);
    return true;
}

bool PlacedWithoutExecute(const std::vector<MAPPING>& mappings, uintptr_t nStart, uintptr_t nEnd) {
    // Finds the first mapping that ends after nStart. For 0x2000-0x5000 over 0x1000-0x3000 and
    // 0x3000-0x6000 the walk starts at the first, moves nNext to 0x3000, then to 0x6000, and
    // succeeds. An empty list places nothing, so the first lookup leads to a reading.
    auto at = std::upper_bound(mappings.begin(), mappings.end(), nStart,
                               [](uintptr_t nAddress, const MAPPING& mapping) { return nAddress < mapping.nTo; });
    uintptr_t nNext = nStart;
    for (; at != mappings.end() && nNext < nEnd; ++at) {
        if (at->nFrom > nNext || at->bExecutable) return false;
        nNext = at->nTo;
    }
    return nNext >= nEnd;
}

}  // namespace

bool MappedWithoutExecute(uintptr_t nStart, size_t nLength) {
    const uintptr_t nEnd = nStart + nLength;
    const int nFd = MapListForQuery();
    if (nFd >= 0) {
        const Answer answer = QueryMappings(nFd, nStart, nEnd);
        if (answer != Answer::kUnknown) return answer == Answer::kWithoutExecute;
    }
    return KeptListWithoutExecute(nStart, nLength);
}

bool KeptListWithoutExecute(uintptr_t nStart, size_t nLength) {
    KEPT_LIST& kept = Kept();
    const uintptr_t nEnd = nStart + nLength;
    {
        // The shared lock must end with this block, as the same thread takes the lock exclusively
        // below.
        std::shared_lock<std::shared_mutex> guard(kept.lock);
        if (PlacedWithoutExecute(kept.mappings, nStart, nEnd)) return true;
    }
    std::vector<MAPPING> mappings;
    if (!ReadMapList(&mappings)) return false;
    // Decided before the swap, after which the local vector holds the old list.
    const bool bWithoutExecute = PlacedWithoutExecute(mappings, nStart, nEnd);
    std::unique_lock<std::shared_mutex> guard(kept.lock);
    kept.mappings.swap(mappings);
    return bWithoutExecute;
}

unsigned long long LoadsSoFar() {
    unsigned long long nLoads = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* pInfo, size_t, void* pCount) {
            *static_cast<unsigned long long*>(pCount) = pInfo->dlpi_adds;
            // Stops at the first object, since the count is the loader's own and not the object's.
            return 1;
        },
        &nLoads);
    return nLoads;
}

void MappingProtectionMakeStatics() { Kept(); }

// Exclusive, so no other thread is halfway through a swap when the process is copied; parent and
// child each unlock their own copy.
void MappingProtectionForkPrepare() { Kept().lock.lock(); }

void MappingProtectionForkParent() { Kept().lock.unlock(); }

void MappingProtectionForkChild() {
    Kept().lock.unlock();
    // The inherited descriptor still describes the parent's memory, so it is dropped and the next
    // call opens a new one.
    const int nFd = g_nMapList.exchange(NOT_OPENED);
    if (nFd >= 0) close(nFd);
}
