/*
 * Readers count themselves in the low bits of one word, and a writer sets the top bit, then waits
 * for the count to reach zero. A thread must not take the shared lock twice: with a writer waiting
 * in between, each would wait for the other.
 */
#include "HandleFactory/RWLock.h"

void CRWLock::LockShared() {
    for (;;) {
        uint32_t nState = m_nState.load(std::memory_order_relaxed);
        while ((nState & kWriterFlag) == 0) {
            if (m_nState.compare_exchange_weak(nState, nState + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed)) {
                return;
            }
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_gate.wait(lock, [this] { return (m_nState.load() & kWriterFlag) == 0; });
    }
}

void CRWLock::UnlockShared() {
    uint32_t nState = m_nState.load(std::memory_order_relaxed);
    do {
        // An unmatched release is ignored: 0x80000000 minus 1 would be 0x7FFFFFFF, losing the
        // writer's flag.
        if ((nState & ~kWriterFlag) == 0) {
            return;
        }
    } while (!m_nState.compare_exchange_weak(nState, nState - 1, std::memory_order_release, std::memory_order_relaxed));
    if (nState == (kWriterFlag | 1)) {
        // The last reader leaves while a writer waits for it.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Notified under the mutex, so the wake-up cannot fall between the writer's check and its
        // sleep.
        m_drained.notify_one();
    }
}

void CRWLock::Lock() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        uint32_t nState = m_nState.load();
        if ((nState & kWriterFlag) == 0 &&
            m_nState.compare_exchange_strong(nState, nState | kWriterFlag, std::memory_order_acquire)) {
            break;
        }
        if ((nState & kWriterFlag) != 0) {
            m_gate.wait(lock);
        }
    }
    m_drained.wait(lock, [this] { return (m_nState.load(std::memory_order_acquire) & ~kWriterFlag) == 0; });
}

void CRWLock::Unlock() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nState.fetch_and(~kWriterFlag, std::memory_order_release);
    }
    // Readers and other writers share this gate, so all are woken to try again.
    m_gate.notify_all();
}
