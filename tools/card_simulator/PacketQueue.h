// A channel's packets in the order they came, kept in one block of bytes that is reused once all of
// them are read: queuing and reading a packet allocate nothing after the first few.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class PacketQueue {
public:
    bool Empty() const { return m_nFront == m_lengths.size(); }

    // Room at the back for a packet of nLength bytes, which the caller fills before anything else
    // is queued.
    uint8_t* Push(uint32_t nLength) {
        if (Empty()) {
            m_bytes.clear();
            m_lengths.clear();
            m_nFront = 0;
            m_nFrontAt = 0;
        }
        const size_t nAt = m_bytes.size();
        m_bytes.resize(nAt + nLength);
        m_lengths.push_back(nLength);
        return m_bytes.data() + nAt;
    }

    // The front packet, cut to nSize bytes, into pBuffer and off the queue: the bytes copied.
    uint32_t Pop(uint8_t* pBuffer, uint32_t nSize) {
        const uint32_t nLength = m_lengths[m_nFront++];
        const uint32_t nCopy = nLength < nSize ? nLength : nSize;
        memcpy(pBuffer, m_bytes.data() + m_nFrontAt, nCopy);
        m_nFrontAt += nLength;
        return nCopy;
    }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<uint32_t> m_lengths;
    size_t m_nFront = 0;
    size_t m_nFrontAt = 0;
};
