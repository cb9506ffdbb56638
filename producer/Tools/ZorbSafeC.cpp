/*
 * Bounded memory and string calls that return an error code instead of writing past the
 * destination, plus one process-wide hook for reporting failures. The bounded functions do not
 * call the hook themselves: a caller passes the bad result to ZORB_REPORT_SAFEC, which reaches
 * __zorb_safec_error_handle and from there the hook, which SetSafeCErrorLogHook points at
 * SafeCErrorLog.
 */
#include "Tools/ZorbSafeC.h"

#include "Logger/NivraLog.h"
#include "Tools/InnerTool.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
// Atomic so that exports racing to install the same hook stay well defined.
std::atomic<ZORB_SAFEC_ERROR_HOOK> g_pfnSafeCHook{nullptr};
std::atomic<bool> g_bSafeCLogHookSet{false};
}  // namespace

int ZORB_MEMSET_S(void* pDest, size_t nDestSize, int nFill, size_t nCount) {
    if (nDestSize == 0 || nDestSize > 0x7FFFFFFF) {
        return ZORB_ERANGE;
    }
    if (pDest == nullptr) {
        return ZORB_EINVAL;
    }
    // Too large a count still fills the whole buffer before failing: size 4 and count 10 set 4
    // bytes and return ZORB_ESNOSPC.
    const size_t nFilled = nCount > nDestSize ? nDestSize : nCount;
    // A volatile pointer keeps the fill even when the buffer is never read again.
    volatile unsigned char* pBytes = static_cast<volatile unsigned char*>(pDest);
    for (size_t i = 0; i < nFilled; ++i) {
        pBytes[i] = static_cast<unsigned char>(nFill);
    }
    return nCount > nDestSize ? ZORB_ESNOSPC : 0;
}

int ZORB_MEMCPY_S(void* pDest, size_t nDestSize, const void* pSrc, size_t nCount) {
    // Copying nothing succeeds even when both pointers are null.
    if (nCount == 0) {
        return 0;
    }
    if (pDest == nullptr) {
        return ZORB_EINVAL;
    }
    if (pSrc == nullptr) {
        memset(pDest, 0, nDestSize);
        return ZORB_EINVAL;
    }
    if (nDestSize < nCount) {
        memset(pDest, 0, nDestSize);
        return ZORB_ERANGE;
    }
    // memmove, so source and destination may overlap.
    memmove(pDest, pSrc, nCount);
    return 0;
}

int ZORB_STRCPY_S(char* pDest, size_t nDestSize, const char* pSrc) {
    return ZORB_STRNCPY_S(pDest, nDestSize, pSrc, static_cast<size_t>(-1));
}

int ZORB_STRNCPY_S(char* pDest, size_t nDestSize, const char* pSrc, size_t nCount) {
    if (pDest == nullptr || nDestSize == 0) {
        return ZORB_EINVAL;
    }
    if (pSrc == nullptr) {
        pDest[0] = '\0';
        return ZORB_EINVAL;
    }
    // The scan stops at nDestSize, so a longer source is not read to its end. For size 4, "abc"
    // gives 3 and fits with its terminator; "abcd" gives 4 and is refused, not cut.
    const size_t nLength = strnlen(pSrc, nCount < nDestSize ? nCount : nDestSize);
    if (nLength >= nDestSize) {
        pDest[0] = '\0';
        return ZORB_ERANGE;
    }
    memcpy(pDest, pSrc, nLength);
    pDest[nLength] = '\0';
    return 0;
}

int ZORB_STRCAT_S(char* pDest, size_t nDestSize, const char* pSrc) {
    if (pDest == nullptr || nDestSize == 0) {
        return ZORB_EINVAL;
    }
    const size_t nUsed = strnlen(pDest, nDestSize);
    // No terminator within nDestSize means there is no text to append to.
    if (nUsed == nDestSize || pSrc == nullptr) {
        pDest[0] = '\0';
        return ZORB_EINVAL;
    }
    const int nResult = ZORB_STRCPY_S(pDest + nUsed, nDestSize - nUsed, pSrc);
    if (nResult != 0) {
        pDest[0] = '\0';
    }
    return nResult;
}

int ZORB_VSPRINTF_S(char* pDest, size_t nDestSize, const char* pFormat, va_list args) {
    if (pDest == nullptr || nDestSize == 0 || pFormat == nullptr) {
        return -1;
    }
    const int nWritten = vsnprintf(pDest, nDestSize, pFormat, args);
    // vsnprintf returns the length the full text needs, so a result of nDestSize or more means it
    // was cut; a cut text is emptied.
    if (nWritten < 0 || static_cast<size_t>(nWritten) >= nDestSize) {
        pDest[0] = '\0';
        return -1;
    }
    return nWritten;
}

int ZORB_SPRINTF_S(char* pDest, size_t nDestSize, const char* pFormat, ...) {
    va_list args;
    va_start(args, pFormat);
    const int nWritten = ZORB_VSPRINTF_S(pDest, nDestSize, pFormat, args);
    va_end(args);
    return nWritten;
}

// Exported, so any caller may hand in its texts: one that cannot be read is passed on empty.
NIVRA_EXPORT void __zorb_safec_error_handle(const char* pFile, int nLine, const char* pFunction, const char* pWrapper,
                                            int nResult) {
    // Loaded once, so the pointer tested is the pointer called even if another thread changes the
    // hook.
    ZORB_SAFEC_ERROR_HOOK pfnHook = g_pfnSafeCHook.load();
    if (pfnHook != nullptr) {
        auto readable = [](const char* pText) { return IsReadableString(pText) ? pText : ""; };
        pfnHook(readable(pFile), nLine, readable(pFunction), readable(pWrapper), nResult);
    }
}

void ZORB_SetSafeCErrorHandler(ZORB_SAFEC_ERROR_HOOK pfnHook) { g_pfnSafeCHook = pfnHook; }

void SetSafeCErrorLogHook() {
    // A handler set after the first call stays, because this flag keeps later calls from putting
    // the log back.
    if (!g_bSafeCLogHookSet) {
        ZORB_SetSafeCErrorHandler(SafeCErrorLog);
        g_bSafeCLogHookSet = true;
    }
}

void SafeCErrorLog(const char* pFile, int nLine, const char* pFunction, const char* pWrapper, int nResult) {
    NIVRA_LOG_WriteLog(NIVRA_LOG_ERROR, pFile, nLine, pFunction, "", "%s return error %d", pWrapper, nResult);
}
