#pragma once

#include <mutex>

// A mutex for sections of a few deque operations. lock() tries for a short while before it sleeps
// in the kernel: a sleeper costs its waker a system call and itself a wake-up of tens of
// microseconds, far longer than the holder needs. Every acquisition spins, the writer thread's and
// the re-lock after a condition-variable wait included, so no thread sleeps on a lock about to be
// free.
class HmiBriefMutex {
public:
    HmiBriefMutex() = default;
    HmiBriefMutex(const HmiBriefMutex&) = delete;
    HmiBriefMutex& operator=(const HmiBriefMutex&) = delete;

    void lock();
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};
