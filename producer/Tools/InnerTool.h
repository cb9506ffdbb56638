// Small shared tools of the producer: checksums, status mapping, paths, clock and text helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reflected CRC-32 step (polynomial 0xEDB88320) without final XOR.
uint32_t CRC32Update(uint32_t nCrc, const void* pData, size_t nLength);
// The same step with the running value shifted as a signed integer, as the firmware writer uses it.
uint32_t CalcCRC32(uint32_t nCrc, const void* pData, int nLength);

int32_t MapGenCPStatusToGCError(uint16_t nStatus);

const size_t LOG_CONFIG_PATH_SIZE = 260;
// The producer's log configuration file: <temp folder>/NivraSDKLog/LogServer.ini.
void GetLogConfig(char* pPath);

// Local time as "year/month/day hour:minute:second".
void GetSysTime(char* pBuffer, size_t nSize);

// Whether every byte of a range may be written (or read) without a fault, as the system answers at
// the moment of the call: nothing is written, nothing is remembered. An empty range or a null
// pointer is not usable.
bool IsWritableRange(const void* pAddress, size_t nSize);
bool IsReadableRange(const void* pAddress, size_t nSize);
// The page that holds an export's own frame record, which the export wrote as it began. Protection
// is per page, so the calling thread may write a range wholly inside that page as surely as the
// system would answer for it; a consumer's size word and value on its stack lie there as a rule.
class OwnFramePage {
public:
    // `pFrameRecord` is the export's __builtin_frame_address(0).
    explicit OwnFramePage(const void* pFrameRecord);
    bool Holds(const void* pAddress, size_t nSize) const;

private:
    uintptr_t m_nPage;
};
// As above, asking the system only for a range that does not lie wholly in the export's own page.
bool IsWritableRange(const void* pAddress, size_t nSize, const OwnFramePage& ownPage);
bool IsReadableRange(const void* pAddress, size_t nSize, const OwnFramePage& ownPage);
// Whether a zero-terminated text may be read to its end.
bool IsReadableString(const char* pText);
inline bool IsWritablePointer(const void* pAddress) { return IsWritableRange(pAddress, 1); }

// Monotonic milliseconds.
int64_t GetTickCountMs();

uint64_t NetToHost64(uint64_t nValue);

// Expands every $(NAME) with the environment variable NAME (a missing one expands to nothing).
void ReplaceEnvironmentVariables(std::string& text);
