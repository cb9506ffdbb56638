#include "Tools/InnerTool.h"

#include "Tools/ZorbSafeC.h"

#include <sys/uio.h>
#include <unistd.h>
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

// The mapping that holds the address, read from the process's map list: its bounds and whether
// it is readable and writable without being executable.
bool FindMapping(uintptr_t nAddress, uintptr_t* pnStart, uintptr_t* pnEnd) {
    FILE* pMaps = fopen("/proc/self/maps", "re");
    if (pMaps == nullptr) {
        return false;
    }
    bool bWritable = false;
    char line[512];
    while (fgets(line, sizeof(line), pMaps) != nullptr) {
        uintptr_t nStart = 0;
        uintptr_t nEnd = 0;
        char perms[5] = {};
        if (sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &nStart, &nEnd, perms) != 3) {
            continue;
        }
        if (nAddress >= nStart && nAddress < nEnd) {
            bWritable = perms[0] == 'r' && perms[1] == 'w' && perms[2] != 'x';
            *pnStart = nStart;
            *pnEnd = nEnd;
            break;
        }
        if (nStart > nAddress) {
            break;
        }
    }
    fclose(pMaps);
    return bWritable;
}

// Reading the map list costs far more than a register call: a thread keeps the writable mappings it
// has seen. An address inside one is confirmed with a one-byte copy out of this process's memory,
// which fails once the page is gone; the memory itself is never written, since it may be a
// consumer's variable that another thread is changing.
struct WRITABLE_MAPPINGS {
    uintptr_t starts[8];
    uintptr_t ends[8];
    unsigned nNext;

    bool Known(uintptr_t nAddress) const {
        for (unsigned i = 0; i < 8; ++i) {
            if (nAddress >= starts[i] && nAddress < ends[i]) {
                return true;
            }
        }
        return false;
    }

    void Remember(uintptr_t nStart, uintptr_t nEnd) {
        starts[nNext % 8] = nStart;
        ends[nNext % 8] = nEnd;
        ++nNext;
    }

    void Forget(uintptr_t nAddress) {
        for (unsigned i = 0; i < 8; ++i) {
            if (nAddress >= starts[i] && nAddress < ends[i]) {
                starts[i] = ends[i] = 0;
            }
        }
    }
};

bool StillMapped(const void* pAddress) {
    char byte = 0;
    struct iovec local = {&byte, 1};
    struct iovec remote = {const_cast<void*>(pAddress), 1};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == 1;
}

}  // namespace

bool IsWritablePointer(const void* pAddress) {
    if (pAddress == nullptr) {
        return false;
    }
    // Plain data only: a thread-local with a destructor would keep an unloaded library mapped.
    thread_local WRITABLE_MAPPINGS mappings = {};
    const uintptr_t nAddress = reinterpret_cast<uintptr_t>(pAddress);
    if (mappings.Known(nAddress)) {
        if (StillMapped(pAddress)) {
            return true;
        }
        mappings.Forget(nAddress);
    }
    uintptr_t nStart = 0;
    uintptr_t nEnd = 0;
    if (!FindMapping(nAddress, &nStart, &nEnd)) {
        return false;
    }
    mappings.Remember(nStart, nEnd);
    return true;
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
