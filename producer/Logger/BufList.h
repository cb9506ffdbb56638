// The fixed ring of preallocated record slots between the threads that log and the writer.
#pragma once

#include <atomic>
#include <cstdint>

struct BUF_NODE {
    char* pBuf;
    char* pBuf2;
    uint32_t nBufSize;
    uint32_t nDataLen;
    uint32_t nBuf2Size;
};

class CBufList {
public:
    CBufList() = default;
    ~CBufList();
    CBufList(const CBufList&) = delete;
    CBufList& operator=(const CBufList&) = delete;

    // Count 10..1024 (else 1024) records of nBufSize bytes: 0, -5 for size 0, -6 out of memory.
    int InitBufList(int nCount, uint32_t nBufSize, uint32_t nBuf2Size);
    void ReleaseBufList();
    BUF_NODE* GetWriteBuf();
    void CommitWrite();
    BUF_NODE* GetReadBuf();
    void CommitRead();
    uint32_t GetCount() const;

private:
    BUF_NODE* m_pstNodes = nullptr;
    uint32_t m_nSlots = 0;
    // One producer writes m_nWrite, one consumer writes m_nRead.
    std::atomic<uint32_t> m_nRead{0};
    std::atomic<uint32_t> m_nWrite{0};
};
