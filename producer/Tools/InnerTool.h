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

// True only for memory that is mapped readable and writable, not executable.
bool IsWritablePointer(const void* pAddress);

// Monotonic milliseconds.
int64_t GetTickCountMs();

uint64_t NetToHost64(uint64_t nValue);

// Expands every $(NAME) with the environment variable NAME (a missing one expands to nothing).
void ReplaceEnvironmentVariables(std::string& text);
