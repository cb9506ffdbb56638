// The RFC 1321 message digest, used to protect cached description files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MD5 {
public:
    MD5();
    void update(const void* pData, size_t nCount);
    // Completes the message and gives the digest as 32 lower-case hexadecimal digits.
    std::string hexdigest();

private:
    void Transform(const unsigned char* pBlock);

    uint32_t m_state[4];
    uint64_t m_nBitCount = 0;
    unsigned char m_buffer[64] = {};
    bool m_bFinished = false;
    unsigned char m_digest[16] = {};
};
