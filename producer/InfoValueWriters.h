// The seven writers through which every GenTL info query is answered: data type, size query,
// buffer too small.
#pragma once

#include "GenTLTypes.h"

#include <cstddef>
#include <cstdint>

int32_t SetStringValue(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const char* pValue);
int32_t SetInt32Value(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, int32_t nValue);
int32_t SetInt64Value(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, int64_t nValue);
int32_t SetUInt64Value(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint64_t nValue);
int32_t SetPtrValue(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const void* pValue);
int32_t SetBool8Value(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint8_t bValue);
int32_t SetSizeTValue(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, size_t nValue);
