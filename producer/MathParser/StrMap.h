// The name table of the formula evaluator: names with values of one fixed size.
#pragma once

#include <cstddef>

class CStrMap {
public:
    explicit CStrMap(size_t nValueSize);
    ~CStrMap();
    CStrMap(const CStrMap&) = delete;
    CStrMap& operator=(const CStrMap&) = delete;

    // Adds a copy of the name with a copy of the value; a name already there keeps its value.
    bool AddString(const char* pName, size_t nLength, const void* pValue);
    // The entry's index with a pointer to its value, or -1.
    int FindString(const char* pName, size_t nLength, const void** ppValue) const;

private:
    struct Entry {
        char* pName;
        size_t nLength;
        unsigned char* pValue;
    };

    bool Grow();

    size_t m_nValueSize;
    Entry* m_pEntries = nullptr;
    size_t m_nCount = 0;
    size_t m_nCapacity = 0;
};
