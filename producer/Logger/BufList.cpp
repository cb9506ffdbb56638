/*
 * Passes records from one writing side to one reading side through a ring of buffers allocated up
 * front, so logging a record allocates nothing. The writing side fills the slot from GetWriteBuf
 * and publishes it with CommitWrite; the reading side takes it with GetReadBuf and hands it back
 * with CommitRead. Between setup and release each side stores just its own index, and release
 * stores paired with acquire loads make the buffer contents visible without a lock.
 */
#include "Logger/BufList.h"

#include "Tools/ZorbMemory.h"

#include <cstring>

namespace {
const uint32_t kMaxBufferSize = 0x6400400;
const int kDefaultCount = 1024;

char* AllocateZeroed(uint32_t nSize) {
    char* pBuffer = static_cast<char*>(ZORB_AlignedMalloc(nSize, 64));
    if (pBuffer != nullptr) {
        memset(pBuffer, 0, nSize);
    }
    return pBuffer;
}
}  // namespace

CBufList::~CBufList() { ReleaseBufList(); }

int CBufList::InitBufList(int nCount, uint32_t nBufSize, uint32_t nBuf2Size) {
    ReleaseBufList();
    if (nBufSize == 0) {
        return -5;
    }
    // A count out of range gives 1024 slots, so 1023 records fit.
    const bool bAccepted = nCount >= 10 && nCount <= 1024;
    // One slot stays empty to tell a full ring from an empty one: a count of 10 takes 11 slots.
    m_nSlots = bAccepted ? static_cast<uint32_t>(nCount) + 1 : static_cast<uint32_t>(kDefaultCount);
    const uint32_t nAllocated = m_nSlots + 1;
    m_pstNodes = static_cast<BUF_NODE*>(ZORB_AlignedMalloc(sizeof(BUF_NODE) * nAllocated, 64));
    if (m_pstNodes == nullptr) {
        ReleaseBufList();
        return -6;
    }
    // Zeroed pointers let ReleaseBufList walk every node after an allocation fails halfway.
    memset(m_pstNodes, 0, sizeof(BUF_NODE) * nAllocated);
    const uint32_t nSize = nBufSize > kMaxBufferSize ? kMaxBufferSize : nBufSize;
    const uint32_t nSize2 = nBuf2Size > kMaxBufferSize ? kMaxBufferSize : nBuf2Size;
    for (uint32_t i = 0; i < nAllocated; ++i) {
        m_pstNodes[i].pBuf = AllocateZeroed(nSize);
        m_pstNodes[i].nBufSize = nSize;
        if (m_pstNodes[i].pBuf == nullptr) {
            ReleaseBufList();
            return -6;
        }
        if (nSize2 != 0) {
            m_pstNodes[i].pBuf2 = AllocateZeroed(nSize2);
            m_pstNodes[i].nBuf2Size = nSize2;
            if (m_pstNodes[i].pBuf2 == nullptr) {
                ReleaseBufList();
                return -6;
            }
        }
    }
    return 0;
}

// Frees the buffers and resets both indexes without a guard, so neither side may still be using a
// slot.
void CBufList::ReleaseBufList() {
    if (m_pstNodes != nullptr) {
        for (uint32_t i = 0; i < m_nSlots + 1; ++i) {
            ZORB_AlignedFree(m_pstNodes[i].pBuf);
            ZORB_AlignedFree(m_pstNodes[i].pBuf2);
        }
        ZORB_AlignedFree(m_pstNodes);
        m_pstNodes = nullptr;
    }
    m_nSlots = 0;
    m_nRead.store(0);
    m_nWrite.store(0);
}

BUF_NODE* CBufList::GetWriteBuf() {
    if (m_pstNodes == nullptr) {
        return nullptr;
    }
    const uint32_t nWrite = m_nWrite.load(std::memory_order_relaxed);
    // Full when the next step meets the read index: with 11 slots, write 10 and read 0, 11 % 11 =
    // 0.
    if ((nWrite + 1) % m_nSlots == m_nRead.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return &m_pstNodes[nWrite];
}

void CBufList::CommitWrite() {
    if (m_pstNodes == nullptr) {
        return;
    }
    const uint32_t nWrite = m_nWrite.load(std::memory_order_relaxed);
    if (m_pstNodes[nWrite].pBuf != nullptr) {
        m_nWrite.store((nWrite + 1) % m_nSlots, std::memory_order_release);
    }
}

BUF_NODE* CBufList::GetReadBuf() {
    if (m_pstNodes == nullptr) {
        return nullptr;
    }
    const uint32_t nRead = m_nRead.load(std::memory_order_relaxed);
    if (nRead == m_nWrite.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return &m_pstNodes[nRead];
}

void CBufList::CommitRead() {
    if (m_pstNodes == nullptr) {
        return;
    }
    // There is no check for an empty ring, so this may follow only a GetReadBuf that returned a
    // slot.
    m_nRead.store((m_nRead.load(std::memory_order_relaxed) + 1) % m_nSlots, std::memory_order_release);
}

uint32_t CBufList::GetCount() const {
    if (m_nSlots == 0) {
        return 0;
    }
    // Adding m_nSlots keeps the unsigned difference from wrapping: (2 + 11 - 9) % 11 = 4 records.
    return (m_nWrite.load() + m_nSlots - m_nRead.load()) % m_nSlots;
}
