// A reader/writer lock that prefers the writer: once a writer waits, new readers wait behind it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CRWLock {
public:
    void LockShared();
    void UnlockShared();
    void Lock();
    void Unlock();

private:
    static const uint32_t kWriterFlag = 0x80000000u;

    // Reader count and writer flag in one word, so that a reader enters and leaves with one
    // atomic step while no writer is about; the mutex and conditions serve the waits.
    std::atomic<uint32_t> m_nState{0};
    std::mutex m_mutex;
    std::condition_variable m_gate;
    std::condition_variable m_drained;
};
