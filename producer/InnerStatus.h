// The producer's internal status codes, their GenTL translation and texts, and the calling
// thread's last status.
#pragma once

#include "GenTLTypes.h"

#include <cstddef>

const int32_t NIVRA_ERR_INVALID_HANDLE = static_cast<int32_t>(0x80000000);
const int32_t NIVRA_ERR_NOT_SUPPORT = static_cast<int32_t>(0x80000001);
const int32_t NIVRA_ERR_NOT_INITIALIZED = static_cast<int32_t>(0x80000003);
const int32_t NIVRA_ERR_PARAMETER = static_cast<int32_t>(0x80000004);
const int32_t NIVRA_ERR_RESOURCE = static_cast<int32_t>(0x80000006);
const int32_t NIVRA_ERR_BUFFER_TOO_SMALL = static_cast<int32_t>(0x8000000A);
const int32_t NIVRA_ERR_INFO_CMD = static_cast<int32_t>(0x80000041);
const int32_t NIVRA_ERR_ACCESS_DENIED = static_cast<int32_t>(0x80000046);

GC_ERROR MapInnerErrorToGCError(int32_t nInnerStatus);
const char* GetGCErrorText(GC_ERROR nCode);

void SetThreadLastError(int32_t nInnerStatus);
int32_t GetThreadLastError();

// The body of GCGetLastError behind the library's initialised test; leaves the last status alone.
int32_t NIVRA_GenTL_GCGetLastError(bool bInitialised, GC_ERROR* piErrorCode, char* sErrText, size_t* piSize);
