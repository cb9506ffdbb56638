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
// Whether a zero-terminated text may be read to its end.
bool IsReadableString(const char* pText);
inline bool IsWritablePointer(const void* pAddress) { return IsWritableRange(pAddress, 1); }

// Monotonic milliseconds.
int64_t GetTickCountMs();

uint64_t NetToHost64(uint64_t nValue);

// Expands every $(NAME) with the environment variable NAME (a missing one expands to nothing).
void ReplaceEnvironmentVariables(std::string& text);
