// Bounded string and memory functions with the results of the C11 bounds-checking interfaces,
// and the hook through which every caller reports their failures.
#pragma once

#include <cstdarg>
#include <cstddef>

#define NIVRA_EXPORT extern "C" __attribute__((visibility("default")))

const int ZORB_EINVAL = 22;
const int ZORB_ERANGE = 34;
const int ZORB_ESNOSPC = 162;

int ZORB_MEMSET_S(void* pDest, size_t nDestSize, int nFill, size_t nCount);
int ZORB_MEMCPY_S(void* pDest, size_t nDestSize, const void* pSrc, size_t nCount);
int ZORB_STRCPY_S(char* pDest, size_t nDestSize, const char* pSrc);
int ZORB_STRNCPY_S(char* pDest, size_t nDestSize, const char* pSrc, size_t nCount);
int ZORB_STRCAT_S(char* pDest, size_t nDestSize, const char* pSrc);
int ZORB_SPRINTF_S(char* pDest, size_t nDestSize, const char* pFormat, ...) __attribute__((format(printf, 3, 4)));
int ZORB_VSPRINTF_S(char* pDest, size_t nDestSize, const char* pFormat, va_list args);

typedef void (*ZORB_SAFEC_ERROR_HOOK)(const char* pFile, int nLine, const char* pFunction, const char* pWrapper,
                                      int nResult);

NIVRA_EXPORT void __zorb_safec_error_handle(const char* pFile, int nLine, const char* pFunction, const char* pWrapper,
                                            int nResult);
void ZORB_SetSafeCErrorHandler(ZORB_SAFEC_ERROR_HOOK pfnHook);
// The first call installs SafeCErrorLog; later calls do nothing.
void SetSafeCErrorLogHook();
void SafeCErrorLog(const char* pFile, int nLine, const char* pFunction, const char* pWrapper, int nResult);

// Reports a failed bounded call from the place where it failed.
#define ZORB_REPORT_SAFEC(wrapper, result) __zorb_safec_error_handle(__FILE__, __LINE__, __FUNCTION__, wrapper, result)
