/*
 * Keeps names and their values in a growing array that is searched from the front, so each lookup
 * and each addition takes time in proportion to the count. Entries are not removed before the
 * destructor, so an index stays valid.
 */
#include "MathParser/StrMap.h"

#include <cstdlib>
#include <cstring>

CStrMap::CStrMap(size_t nValueSize) : m_nValueSize(nValueSize) {}

CStrMap::~CStrMap() {
    for (size_t i = 0; i < m_nCount; ++i) {
        // Frees the value too, as it lies in the same block.
        free(m_pEntries[i].pName);
    }
    free(m_pEntries);
}

bool CStrMap::Grow() {
    // Capacity runs 16, 32, 48, 64, 80, 100, 125.
    const size_t nCapacity = m_nCapacity <= 64 ? m_nCapacity + 16 : m_nCapacity + m_nCapacity / 4;
    // On failure realloc leaves the old array alone, so the map stays usable.
    Entry* pEntries = static_cast<Entry*>(realloc(m_pEntries, nCapacity * sizeof(Entry)));
    if (pEntries == nullptr) {
        return false;
    }
    m_pEntries = pEntries;
    m_nCapacity = nCapacity;
    return true;
}

bool CStrMap::AddString(const char* pName, size_t nLength, const void* pValue) {
    if (FindString(pName, nLength, nullptr) >= 0) {
        return true;
    }
    if (m_nCount == m_nCapacity && !Grow()) {
        return false;
    }
    // The name, its terminator and the value share one block.
    char* pBlock = static_cast<char*>(malloc(nLength + 1 + m_nValueSize));
    if (pBlock == nullptr) {
        return false;
    }
    memcpy(pBlock, pName, nLength);
    pBlock[nLength] = '\0';
    // The value follows the name at whatever offset results, so readers must copy it out.
    memcpy(pBlock + nLength + 1, pValue, m_nValueSize);
    m_pEntries[m_nCount++] = Entry{pBlock, nLength, reinterpret_cast<unsigned char*>(pBlock + nLength + 1)};
    return true;
}

int CStrMap::FindString(const char* pName, size_t nLength, const void** ppValue) const {
    for (size_t i = 0; i < m_nCount; ++i) {
        if (m_pEntries[i].nLength == nLength && memcmp(m_pEntries[i].pName, pName, nLength) == 0) {
            if (ppValue != nullptr) {
                *ppValue = m_pEntries[i].pValue;
            }
            return static_cast<int>(i);
        }
    }
    return -1;
}
