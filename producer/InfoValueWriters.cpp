/*
 * Answers info queries by one shared routine: each typed writer passes its type tag, the address
 * of its value and the size in bytes to WriteInfoValue. A null pBuffer asks for the size alone;
 * otherwise *piSize must hold the buffer's capacity on entry, and it holds the value's size on
 * return.
 */
#include "InfoValueWriters.h"

#include "InnerStatus.h"
#include "Tools/ZorbSafeC.h"

#include <cstring>

namespace {
int32_t WriteInfoValue(const char* pWriter, INFO_DATATYPE nType, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize,
                       const void* pValue, size_t nBytes) {
    // A buffer with capacity 0 is a parameter error, not a buffer that is too small; without a
    // buffer the incoming *piSize does not matter.
    if (piType == nullptr || piSize == nullptr || (pBuffer != nullptr && *piSize == 0)) {
        return NIVRA_ERR_PARAMETER;
    }
    *piType = nType;
    if (pBuffer != nullptr) {
        // Nothing is copied in part: a 5-character string with *piSize 4 leaves the buffer alone,
        // sets *piSize to 6 and is refused.
        if (*piSize < nBytes) {
            *piSize = nBytes;
            return NIVRA_ERR_BUFFER_TOO_SMALL;
        }
        const int nResult = ZORB_MEMCPY_S(pBuffer, *piSize, pValue, nBytes);
        if (nResult != 0) {
            __zorb_safec_error_handle(__FILE__, __LINE__, pWriter, "ZORB_MEMCPY_S", nResult);
        }
    }
    *piSize = nBytes;
    return 0;
}
}  // namespace

int32_t SetStringValue(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const char* pValue) {
    // Checked before strlen, which must not be given null.
    if (pValue == nullptr) {
        return NIVRA_ERR_PARAMETER;
    }
    // The terminator counts, so an empty string takes 1 byte.
    return WriteInfoValue("SetStringValue", INFO_DATATYPE_STRING, piType, pBuffer, piSize, pValue, strlen(pValue) + 1);
}

int32_t SetInt32Value(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, int32_t nValue) {
    return WriteInfoValue("SetInt32Value", INFO_DATATYPE_INT32, piType, pBuffer, piSize, &nValue, sizeof(nValue));
}

int32_t SetInt64Value(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, int64_t nValue) {
    return WriteInfoValue("SetInt64Value", INFO_DATATYPE_INT64, piType, pBuffer, piSize, &nValue, sizeof(nValue));
}

int32_t SetUInt64Value(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint64_t nValue) {
    return WriteInfoValue("SetUInt64Value", INFO_DATATYPE_UINT64, piType, pBuffer, piSize, &nValue, sizeof(nValue));
}

int32_t SetPtrValue(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const void* pValue) {
    // The address of the parameter is passed, so the pointer itself is stored, not what it points
    // to.
    return WriteInfoValue("SetPtrValue", INFO_DATATYPE_PTR, piType, pBuffer, piSize, &pValue, sizeof(pValue));
}

int32_t SetBool8Value(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint8_t bValue) {
    // The byte is stored as given: 5 stays 5 and is not turned into 1.
    return WriteInfoValue("SetBool8Value", INFO_DATATYPE_BOOL8, piType, pBuffer, piSize, &bValue, sizeof(bValue));
}

int32_t SetSizeTValue(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, size_t nValue) {
    return WriteInfoValue("SetSizeTValue", INFO_DATATYPE_SIZET, piType, pBuffer, piSize, &nValue, sizeof(nValue));
}
