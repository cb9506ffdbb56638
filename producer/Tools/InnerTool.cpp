#include "Tools/InnerTool.h"

#include "Tools/MappingProtection.h"
#include "Tools/ZorbSafeC.h"

#include <pthread.h>

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
struct Crc32Table {
    uint32_t entries[256];
    Crc32Table() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t nValue = i;
            for (int nBit = 0; nBit < 8; ++nBit) {
                nValue = (nValue & 1) ? (nValue >> 1) ^ 0xEDB88320u : nValue >> 1;
            }
            entries[i] = nValue;
        }
    }
};

const Crc32Table g_crcTable;

const char* const kLogFolderWord = "NivraSDKLog";
const size_t kEnvironmentValueSize = 260;
}  // namespace

uint32_t CRC32Update(uint32_t nCrc, const void* pData, size_t nLength) {
    const unsigned char* pBytes = static_cast<const unsigned char*>(pData);
    for (size_t i = 0; i < nLength; ++i) {
        nCrc = (nCrc >> 8) ^ g_crcTable.entries[(nCrc ^ pBytes[i]) & 0xFF];
    }
    return nCrc;
}

uint32_t CalcCRC32(uint32_t nCrc, const void* pData, int nLength) {
    const unsigned char* pBytes = static_cast<const unsigned char*>(pData);
    int32_t nValue = static_cast<int32_t>(nCrc);
    for (int i = 0; i < nLength; ++i) {
        nValue = (nValue >> 8) ^
                 static_cast<int32_t>(g_crcTable.entries[(static_cast<uint32_t>(nValue) ^ pBytes[i]) & 0xFF]);
    }
    return static_cast<uint32_t>(nValue);
}

int32_t MapGenCPStatusToGCError(uint16_t nStatus) {
    switch (nStatus) {
    case 0x0000: return 0;
    case 0x8001: return -1003;
    case 0x8002: return -1009;
    case 0x8003: return -1015;
    case 0x8004: return -1005;
    case 0x8005: return -1009;
    case 0x8006: return -1005;
    case 0x8007: return -1022;
    case 0x800B: return -1011;
    case 0x800E: return -1009;
    case 0x800F: return -1009;
    default: return -1001;
    }
}

void GetLogConfig(char* pPath) {
    const char* pTemp = getenv("TMPDIR");
    if (pTemp == nullptr || pTemp[0] != '/') {
        pTemp = "/tmp";
    }
    if (ZORB_SPRINTF_S(pPath, LOG_CONFIG_PATH_SIZE, "%s/%s/LogServer.ini", pTemp, kLogFolderWord) < 0) {
        ZORB_REPORT_SAFEC("ZORB_SPRINTF_S", -1);
    }
}

void GetSysTime(char* pBuffer, size_t nSize) {
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    if (ZORB_SPRINTF_S(pBuffer, nSize, "%u/%02u/%02u %02u:%02u:%02u", local.tm_year + 1900u, local.tm_mon + 1u,
                       static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                       static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec)) < 0) {
        ZORB_REPORT_SAFEC("ZORB_SPRINTF_S", -1);
    }
}

namespace {

uintptr_t PageSize() {
    static const uintptr_t nPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return nPage;
}

// The pages a range touches, or false for a range that wraps around the address space.
bool PageSpan(const void* pAddress, size_t nSize, uintptr_t* pnStart, size_t* pnLength) {
    if (pAddress == nullptr || nSize == 0) return false;
    const uintptr_t nAddress = reinterpret_cast<uintptr_t>(pAddress);
    if (nSize - 1 > UINTPTR_MAX - nAddress) return false;
    const uintptr_t nPage = PageSize();
    const uintptr_t nLast = nAddress + (nSize - 1);
    *pnStart = nAddress & ~(nPage - 1);
    *pnLength = ((nLast & ~(nPage - 1)) - *pnStart) + nPage;
    return true;
}

// The system fills the page tables as a read or a write would, and refuses where either would
// fault; the memory's contents stay as they are.
bool Populates(uintptr_t nStart, size_t nLength, int nAdvice) {
    return madvise(reinterpret_cast<void*>(nStart), nLength, nAdvice) == 0;
}

// Whether each mapping of the range, in the map list, passes `accept(from, to, perms)`, with no
// gap between them.
template <class Accept>
bool MappingsAccepted(uintptr_t nStart, size_t nLength, Accept accept) {
    FILE* pMaps = fopen("/proc/self/maps", "re");
    if (pMaps == nullptr) return false;
    uintptr_t nNext = nStart;
    const uintptr_t nEnd = nStart + nLength;
    char line[512];
    while (nNext < nEnd && fgets(line, sizeof(line), pMaps) != nullptr) {
        uintptr_t nFrom = 0, nTo = 0;
        char perms[5] = {};
        if (sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &nFrom, &nTo, perms) != 3) continue;
        if (nTo <= nNext) continue;
        if (nFrom > nNext || !accept(nNext, nTo < nEnd ? nTo : nEnd, perms)) break;
        nNext = nTo;
    }
    fclose(pMaps);
    return nNext >= nEnd;
}

// Without the population advice (systems before Linux 5.14), writability comes from the map list.
bool MappedWritable(uintptr_t nStart, size_t nLength) {
    return MappingsAccepted(nStart, nLength,
                            [](uintptr_t, uintptr_t, const char* perms) { return perms[0] == 'r' && perms[1] == 'w'; });
}

// The advice is declined (EINVAL) for closed and read-only pages, but also for mappings it may not
// fill, such as secret memory, which the thread reads and writes all the same. Such a range is
// decided mapping by mapping: the protection from the map list, and each piece asked again alone,
// so that a guard page or a page past a file's end in a mapping that looks usable is still refused.
bool PopulatesOrDeclinesUsable(uintptr_t nStart, size_t nLength, int nAdvice) {
    if (Populates(nStart, nLength, nAdvice)) return true;
    if (errno != EINVAL) return false;
    const bool bWrite = nAdvice == MADV_POPULATE_WRITE;
    return MappingsAccepted(nStart, nLength, [&](uintptr_t nFrom, uintptr_t nTo, const char* perms) {
        if (perms[0] != 'r' || (bWrite && perms[1] != 'w')) return false;
        return Populates(nFrom, nTo - nFrom, nAdvice) || errno == EINVAL;
    });
}

// A read of one byte of every page through the system, which fails instead of faulting.
bool CopiesOut(uintptr_t nStart, size_t nLength) {
    const uintptr_t nPage = PageSize();
    for (uintptr_t nAt = nStart; nAt < nStart + nLength; nAt += nPage) {
        char byte = 0;
        struct iovec local = {&byte, 1};
        struct iovec remote = {reinterpret_cast<void*>(nAt), 1};
        if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != 1) return false;
    }
    return true;
}

bool PopulationAdviceKnown() {
    static const bool bKnown = [] {
        static char probe[1];
        uintptr_t nStart = 0;
        size_t nLength = 0;
        return PageSpan(probe, 1, &nStart, &nLength) && Populates(nStart, nLength, MADV_POPULATE_WRITE);
    }();
    return bKnown;
}

// The calling thread's stack as the thread library reports it, and the part of it, from the
// lowest frame seen up to its top, found not executable at the loader's count of loads then.
struct THREAD_STACK {
    uintptr_t nLow = 0;
    uintptr_t nHigh = 0;
    bool bAsked = false;
    uintptr_t nCheckedFrom = 0;
    unsigned long long nCheckedLoads = 0;
};

thread_local THREAD_STACK t_stack;

// Whether the range lies wholly between this call's frame and the top of the calling thread's own
// stack, which is not executable: the frames of the calls that led here, which the thread writes
// as it runs them. A frame on another stack (a context switched to, a signal's alternate stack) is
// no such frame. The stack's protection is asked again after a load, as the loader makes the
// stacks executable for a library that needs it.
__attribute__((noinline)) bool OnLiveStack(uintptr_t nStart, size_t nLength) {
    THREAD_STACK& stack = t_stack;
    if (!stack.bAsked) {
        stack.bAsked = true;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* pLow = nullptr;
            size_t nSize = 0;
            if (pthread_attr_getstack(&attributes, &pLow, &nSize) == 0) {
                stack.nLow = reinterpret_cast<uintptr_t>(pLow);
                stack.nHigh = stack.nLow + nSize;
            }
            pthread_attr_destroy(&attributes);
        }
    }
    const uintptr_t nFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & ~(PageSize() - 1);
    if (nFrame < stack.nLow || nFrame >= stack.nHigh || nStart < nFrame || nLength > stack.nHigh - nStart) return false;
    const unsigned long long nLoads = LoadsSoFar();
    if (stack.nCheckedFrom == 0 || nFrame < stack.nCheckedFrom || nLoads != stack.nCheckedLoads) {
        if (!MappedWithoutExecute(nFrame, stack.nHigh - nFrame)) {
            stack.nCheckedFrom = 0;
            return false;
        }
        stack.nCheckedFrom = nFrame;
        stack.nCheckedLoads = nLoads;
    }
    return true;
}

}  // namespace

// Writable means written without a fault and not executable as well, as the Windows query that
// the consumers know answers it. A range on the calling thread's live stack is decided without
// asking the system; every other range is asked, whatever mapping it lies in: a caller may have
// changed the protection of any page it owns, its heap among them.
bool IsWritableRange(const void* pAddress, size_t nSize) {
    uintptr_t nStart = 0;
    size_t nLength = 0;
    if (!PageSpan(pAddress, nSize, &nStart, &nLength)) return false;
    if (OnLiveStack(nStart, nLength)) return true;
    const bool bWrites = PopulationAdviceKnown() ? PopulatesOrDeclinesUsable(nStart, nLength, MADV_POPULATE_WRITE)
                                                 : MappedWritable(nStart, nLength);
    return bWrites && MappedWithoutExecute(nStart, nLength);
}

bool IsReadableRange(const void* pAddress, size_t nSize) {
    uintptr_t nStart = 0;
    size_t nLength = 0;
    if (!PageSpan(pAddress, nSize, &nStart, &nLength)) return false;
    return PopulationAdviceKnown() ? PopulatesOrDeclinesUsable(nStart, nLength, MADV_POPULATE_READ)
                                   : CopiesOut(nStart, nLength);
}

OwnFramePage::OwnFramePage(const void* pFrameRecord) {
    uintptr_t nLength = 0;
    if (!PageSpan(pFrameRecord, 1, &m_nPage, &nLength)) m_nPage = 0;
}

bool OwnFramePage::Holds(const void* pAddress, size_t nSize) const {
    uintptr_t nStart = 0;
    size_t nLength = 0;
    return m_nPage != 0 && PageSpan(pAddress, nSize, &nStart, &nLength) && nStart == m_nPage && nLength == PageSize();
}

bool IsWritableRange(const void* pAddress, size_t nSize, const OwnFramePage& ownPage) {
    if (!ownPage.Holds(pAddress, nSize)) return IsWritableRange(pAddress, nSize);
    uintptr_t nStart = 0;
    size_t nLength = 0;
    return PageSpan(pAddress, nSize, &nStart, &nLength) &&
           (OnLiveStack(nStart, nLength) || MappedWithoutExecute(nStart, nLength));
}

bool IsReadableRange(const void* pAddress, size_t nSize, const OwnFramePage& ownPage) {
    return ownPage.Holds(pAddress, nSize) || IsReadableRange(pAddress, nSize);
}

bool IsReadableString(const char* pText) {
    const uintptr_t nPage = PageSize();
    if (pText == nullptr) return false;
    // Page by page up to the page that holds its end.
    for (const char* pAt = pText;;) {
        const uintptr_t nAt = reinterpret_cast<uintptr_t>(pAt);
        const size_t nInPage = nPage - (nAt & (nPage - 1));
        if (!IsReadableRange(pAt, nInPage)) return false;
        if (memchr(pAt, '\0', nInPage) != nullptr) return true;
        pAt += nInPage;
    }
}

int64_t GetTickCountMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

uint64_t NetToHost64(uint64_t nValue) { return __builtin_bswap64(nValue); }

void ReplaceEnvironmentVariables(std::string& text) {
    size_t nSearch = 0;
    for (;;) {
        const size_t nDollar = text.find('$', nSearch);
        if (nDollar == std::string::npos) {
            return;
        }
        const size_t nClose = text.find(')', nDollar + 1);
        if (nClose == std::string::npos || nClose < nDollar + 2) {
            return;
        }
        const std::string name = text.substr(nDollar + 2, nClose - nDollar - 2);
        if (name.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
            return;
        }
        // A value too long for the value buffer is cut to it, as the system's reader does.
        const char* pValue = getenv(name.c_str());
        std::string value = pValue ? pValue : "";
        if (value.size() >= kEnvironmentValueSize) {
            value.resize(kEnvironmentValueSize - 1);
        }
        text.replace(nDollar, nClose - nDollar + 1, value);
        nSearch = nDollar + value.size();
    }
}
