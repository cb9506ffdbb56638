// Aligned blocks and the growable buffer of the producer's portability layer.
#pragma once

#include <cstddef>
#include <cstdint>

// A block aligned to nAlignment (a power of two, 0 included; at least 8), or null.
void* ZORB_AlignedMalloc(size_t nSize, size_t nAlignment);
void ZORB_AlignedFree(void* pBlock);

// Keeps *ppBuffer when *pnCapacity already holds nRequired bytes; otherwise replaces it by a
// zero-filled 64-byte aligned block of exactly nRequired bytes. 0, or -1 (holder left empty).
int ZORB_ReserveBuffer(void** ppBuffer, uint32_t nRequired, uint32_t* pnCapacity);
