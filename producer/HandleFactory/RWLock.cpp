#include "HandleFactory/RWLock.h"

void CRWLock::LockShared()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_gate.wait(lock, [this] { return !m_bWriter; });
    ++m_nReaders;
}

void CRWLock::UnlockShared()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nReaders > 0)
    {
        --m_nReaders;
        if (m_bWriter && m_nReaders == 0)
        {
            m_drained.notify_one();
        }
    }
}

void CRWLock::Lock()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_gate.wait(lock, [this] { return !m_bWriter; });
    m_bWriter = true;
    m_drained.wait(lock, [this] { return m_nReaders == 0; });
}

void CRWLock::Unlock()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bWriter = false;
    m_gate.notify_all();
}
