// A reader/writer lock that prefers the writer: once a writer waits, new readers wait behind it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CRWLock
{
public:
    void LockShared();
    void UnlockShared();
    void Lock();
    void Unlock();

private:
    std::mutex m_mutex;
    std::condition_variable m_gate;
    std::condition_variable m_drained;
    uint32_t m_nReaders = 0;
    bool m_bWriter = false;
};
