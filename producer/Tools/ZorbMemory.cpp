/*
 * Hands out aligned blocks carved from malloc and replaces a buffer only when it is too small. The
 * 8 bytes before a block hold the pointer malloc returned, so blocks go back through
 * ZORB_AlignedFree, not free.
 */
#include "Tools/ZorbMemory.h"

#include <cstdlib>
#include <cstring>

void* ZORB_AlignedMalloc(size_t nSize, size_t nAlignment) {
    if ((nAlignment & (nAlignment - 1)) != 0) {
        return nullptr;
    }
    const size_t nEffective = nAlignment < 8 ? 8 : nAlignment;
    if (nSize > SIZE_MAX - nEffective - 8) {
        return nullptr;
    }
    unsigned char* pRaw = static_cast<unsigned char*>(malloc(nSize + nEffective + 8));
    if (pRaw == nullptr) {
        return nullptr;
    }
    memset(pRaw, 0, nEffective + 8);
    // With pRaw 0x1010 and alignment 64, 0x1010 + 8 + 63 is 0x1057, masked to 0x1040: 48 bytes lie
    // in front, room for the saved pointer.
    const uintptr_t nAligned = (reinterpret_cast<uintptr_t>(pRaw) + 8 + nEffective - 1) & ~(uintptr_t)(nEffective - 1);
    unsigned char* pResult = reinterpret_cast<unsigned char*>(nAligned);
    memcpy(pResult - 8, &pRaw, sizeof(pRaw));
    return pResult;
}

void ZORB_AlignedFree(void* pBlock) {
    if (pBlock == nullptr) {
        return;
    }
    void* pRaw = nullptr;
    memcpy(&pRaw, static_cast<unsigned char*>(pBlock) - 8, sizeof(pRaw));
    free(pRaw);
}

int ZORB_ReserveBuffer(void** ppBuffer, uint32_t nRequired, uint32_t* pnCapacity) {
    if (*ppBuffer != nullptr && *pnCapacity >= nRequired) {
        return 0;
    }
    // The old contents are dropped, not copied over.
    ZORB_AlignedFree(*ppBuffer);
    *ppBuffer = ZORB_AlignedMalloc(nRequired, 64);
    if (*ppBuffer == nullptr) {
        *pnCapacity = 0;
        return -1;
    }
    *pnCapacity = nRequired;
    memset(*ppBuffer, 0, nRequired);
    return 0;
}
