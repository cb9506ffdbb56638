/*
 * Keeps the last status of each thread and turns it into a GenTL error code and text on request.
 * SetThreadLastError stores the inner status untranslated; NIVRA_GenTL_GCGetLastError later maps
 * it through a table indexed by code and looks up the text for the result. Codes without a
 * translation pass through unchanged, so the text table also holds some inner codes.
 */
#include "InnerStatus.h"

#include "Tools/ZorbSafeC.h"

#include <cstring>

namespace {
// One per thread, so a failure in one thread does not replace the status another is about to read.
// A thread that has stored nothing yet reports not initialised.
thread_local int32_t t_nLastStatus = NIVRA_ERR_NOT_INITIALIZED;

// Both ends are included, which gives the table 255 slots.
const uint32_t kTranslatedFirst = 0x80000000u;
const uint32_t kTranslatedLast = 0x800000FEu;

struct Translation {
    uint32_t nInner;
    GC_ERROR nCode;
};

// The order of the rows does not matter, but a code listed twice would take its last row. Each
// nInner must lie between kTranslatedFirst and kTranslatedLast, because it becomes an array index
// without a check.
const Translation kTranslations[] = {
    {0x80000000, GC_ERR_INVALID_HANDLE},
    {0x80000001, GC_ERR_NOT_IMPLEMENTED},
    {0x80000021, GC_ERR_NOT_IMPLEMENTED},
    {0x80000022, GC_ERR_NOT_IMPLEMENTED},
    {0x80000041, GC_ERR_NOT_IMPLEMENTED},
    {0x80000003, GC_ERR_NOT_INITIALIZED},
    {0x80000004, GC_ERR_INVALID_PARAMETER},
    {0x80000024, GC_ERR_INVALID_PARAMETER},
    {0x80000025, GC_ERR_INVALID_PARAMETER},
    {0x80000042, GC_ERR_INVALID_PARAMETER},
    {0x8000004B, GC_ERR_INVALID_PARAMETER},
    {0x80000006, GC_ERR_RESOURCE_EXHAUSTED},
    {0x80000013, GC_ERR_RESOURCE_EXHAUSTED},
    {0x80000019, GC_ERR_RESOURCE_EXHAUSTED},
    {0x8000001E, GC_ERR_RESOURCE_EXHAUSTED},
    {0x8000001F, GC_ERR_RESOURCE_EXHAUSTED},
    {0x80000007, GC_ERR_NO_DATA},
    {0x8000000A, GC_ERR_BUFFER_TOO_SMALL},
    {0x80000016, GC_ERR_BUFFER_TOO_SMALL},
    {0x8000000D, GC_ERR_OUT_OF_MEMORY},
    {0x80000018, GC_ERR_OUT_OF_MEMORY},
    {0x8000000F, GC_ERR_IO},
    {0x8000001B, GC_ERR_IO},
    {0x8000001C, GC_ERR_IO},
    {0x8000001D, GC_ERR_IO},
    {0x80000026, GC_ERR_IO},
    {0x80000044, GC_ERR_IO},
    {0x80000049, GC_ERR_IO},
    {0x8000004C, GC_ERR_IO},
    {0x80000010, GC_ERR_RESOURCE_IN_USE},
    {0x80000028, GC_ERR_RESOURCE_IN_USE},
    {0x80000011, GC_ERR_NOT_AVAILABLE},
    {0x80000012, GC_ERR_INVALID_BUFFER},
    {0x80000027, GC_ERR_INVALID_BUFFER},
    {0x80000045, GC_ERR_INVALID_BUFFER},
    {0x8000001A, GC_ERR_TIMEOUT},
    {0x80000048, GC_ERR_TIMEOUT},
    {0x80000043, GC_ERR_INVALID_ADDRESS},
    {0x80000046, GC_ERR_ACCESS_DENIED},
    {0x80000047, GC_ERR_BUSY},
    {0x8000004A, GC_ERR_ERROR},
    {0x800000FE, GC_ERR_ERROR},
};

// One slot per code of the translated range; 0 means "passes unchanged".
struct TranslationTable {
    GC_ERROR slots[kTranslatedLast - kTranslatedFirst + 1] = {};
    TranslationTable() {
        for (const Translation& entry : kTranslations) {
            // For example, 0x8000000A goes to slot 10.
            slots[entry.nInner - kTranslatedFirst] = entry.nCode;
        }
    }
};

// Filled while the library's statics are constructed; a lookup made before that would find zeros
// and pass every code unchanged.
const TranslationTable g_translationTable;

struct ErrorText {
    GC_ERROR nCode;
    const char* pText;
};

// Searched by the code that comes out of the translation. 0x80000009 has no row in kTranslations
// and 0x80000400 lies beyond the range, so both arrive here unchanged and are listed as they are.
// The casts are needed because these unsigned constants do not fit a signed 32-bit code without
// narrowing.
const ErrorText kErrorTexts[] = {
    {0, "Operation was successful, No error occurred"},
    {-1001, "Unspecified runtime error"},
    {-1002, "Module or resource not initialized"},
    {-1003, "Requested operation not implemented"},
    {-1004, "Requested resource is already in use"},
    {-1005, "Requested operation is not allowed"},
    {-1006, "Given handle does not support the operation"},
    {-1007, "ID could not be connected to a resource"},
    {-1008, "The function has no data to work on"},
    {-1009, "One of the parameter given was not valid or out of range"},
    {-1010, "Communication error has occurred"},
    {-1011, "An operation's timeout time expired before it could be completed"},
    {-1012, "An operation has been aborted before it could be completed"},
    {-1013,
     "The GenTL Consumer has not announced enough buffers to start the acquisition in the currently active acquisition "
     "mode"},
    {-1014, "Resource or information is not available at a given time in a current state"},
    {-1015, "A given address is out of range or invalid for internal reasons"},
    {-1016, "A provided buffer is too small to receive the expected amount of data"},
    {-1017, "A provided index referencing a Producer internal object is out of bounds"},
    {-1018, "An error occurred parsing a buffer containing chunk data"},
    {-1019, "A register write function was trying to write an invalid value"},
    {-1020, "A requested resource is exhausted"},
    {-1021, "The system and/or other hardware in the system (frame grabber) ran out of memory"},
    {-1022,
     "The required operation cannot be executed because the responsiblemodule/entity is busy executing actions that "
     "cannot be performedconcurrently with the requested operation"},
    {-10000, "Generic runtime error"},
    {static_cast<GC_ERROR>(0x80000009), "The driver version does not match the cti version"},
    {static_cast<GC_ERROR>(0x80000400), "Upgrading file mismatch"},
    {static_cast<GC_ERROR>(0x80000402), "Upgrading is already in process"},
    {static_cast<GC_ERROR>(0x80000403), "Internal upgrading error"},
    {static_cast<GC_ERROR>(0x800004FF), "Unknown error when upgrading"},
};
}  // namespace

GC_ERROR MapInnerErrorToGCError(int32_t nInnerStatus) {
    const uint32_t nCode = static_cast<uint32_t>(nInnerStatus);
    // Compared as unsigned, so 0 lies below the range and a code that is already a GenTL one lies
    // above it: -1002 is 0xFFFFFC16. Mapping such a code again does no harm.
    if (nCode < kTranslatedFirst || nCode > kTranslatedLast) {
        return nInnerStatus;
    }
    const GC_ERROR nTranslated = g_translationTable.slots[nCode - kTranslatedFirst];
    // An empty slot keeps the inner code: 0x80000002 has no row, so it is returned as it came.
    return nTranslated != 0 ? nTranslated : nInnerStatus;
}

// Returns a string literal, never null, which the caller must not free.
const char* GetGCErrorText(GC_ERROR nCode) {
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.nCode == nCode) {
            return entry.pText;
        }
    }
    return "Unknown error";
}

// Overwrites whatever was there, success included, so a status must be read before the same thread
// stores the next one.
void SetThreadLastError(int32_t nInnerStatus) { t_nLastStatus = nInnerStatus; }

int32_t GetThreadLastError() { return t_nLastStatus; }

// Reads the stored status without changing it, and its own failures are only returned, so a caller
// can ask for the size with a null sErrText and then call again for the same error.
int32_t NIVRA_GenTL_GCGetLastError(bool bInitialised, GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) {
    if (!bInitialised) {
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    if (piErrorCode == nullptr || piSize == nullptr) {
        return NIVRA_ERR_PARAMETER;
    }
    const GC_ERROR nCode = MapInnerErrorToGCError(t_nLastStatus);
    const char* pText = GetGCErrorText(nCode);
    // The size includes the terminator: "Unknown error" needs 14 bytes.
    const size_t nNeeded = strlen(pText) + 1;
    if (sErrText != nullptr) {
        if (*piSize < nNeeded) {
            return NIVRA_ERR_BUFFER_TOO_SMALL;
        }
        const int nResult = ZORB_STRNCPY_S(sErrText, *piSize, pText, nNeeded);
        if (nResult != 0) {
            __zorb_safec_error_handle(__FILE__, __LINE__, "NIVRA_GenTL_GCGetLastError", "ZORB_STRNCPY_S", nResult);
        }
        *piErrorCode = nCode;
    }
    *piSize = nNeeded;
    return 0;
}
