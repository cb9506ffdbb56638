/*
 * Keeps a process-wide list of entries and resolves a handle, the address of a CHandleObject, by
 * searching it. A call is first counted as a user under the registry lock, then takes the entry's
 * shared lock; ReleaseHandle undoes both. Destruction flags the entry, then takes its lock alone,
 * so calls already inside finish before the object is deleted. No method waits for an entry's lock
 * while holding m_lock, because the users it waits for need m_lock to release.
 */
#include "HandleFactory/HandleFactory.h"

#include <new>
#include <vector>

CHandleFactory& CHandleFactory::GetInstance() {
    static CHandleFactory instance;
    return instance;
}

CHandleFactory::CHandleFactory() = default;

CHandleFactory::~CHandleFactory() { DestroyAll(); }

// Takes ownership of pObject either way: when no entry can be allocated the object is destroyed
// here, so the caller must not delete it.
int32_t CHandleFactory::Register(CHandleObject* pObject) {
    {
        std::unique_lock<std::shared_mutex> guard(m_lock);
        for (HANDLE_ENTRY* pEntry : m_entries) {
            // An empty entry that still counts users is passed over, since a call that acquired
            // the old object may be waiting for this entry's lock.
            if (pEntry->pObject.load() == nullptr && pEntry->nUserCount.load() == 0) {
                pEntry->pObject.store(pObject);
                pEntry->bBeingDestroyed.store(false);
                return 0;
            }
        }
    }
    HANDLE_ENTRY* pEntry = new (std::nothrow) HANDLE_ENTRY;
    if (pEntry == nullptr) {
        pObject->OnDestroy();
        delete pObject;
        return NIVRA_ERR_RESOURCE;
    }
    pEntry->pObject.store(pObject);
    pEntry->bBeingDestroyed.store(false);
    pEntry->nUserCount.store(0);
    std::unique_lock<std::shared_mutex> guard(m_lock);
    m_entries.push_back(pEntry);
    return 0;
}

HANDLE_ENTRY* CHandleFactory::AcquireEntry(const void* hHandle) {
    return hHandle != nullptr ? FindEntry(hHandle, true) : nullptr;
}

HANDLE_ENTRY* CHandleFactory::FindEntry(const void* hHandle, bool bAcquire) {
    std::shared_lock<std::shared_mutex> guard(m_lock);
    for (HANDLE_ENTRY* pEntry : m_entries) {
        if (pEntry->pObject.load() == hHandle && !(bAcquire && pEntry->bBeingDestroyed.load())) {
            if (bAcquire) {
                pEntry->nUserCount.fetch_add(1);
            }
            return pEntry;
        }
    }
    return nullptr;
}

CHandleObject* CHandleFactory::LockAcquiredEntry(HANDLE_ENTRY* pEntry, const void* hHandle) {
    pEntry->lock.LockShared();
    CHandleObject* pObject = pEntry->pObject.load();
    // LockShared may have waited through a destruction, so what the search found is checked again.
    if (pEntry->bBeingDestroyed.load() || pObject != hHandle) {
        Unuse(pEntry);
        return nullptr;
    }
    return pObject;
}

void CHandleFactory::Unuse(HANDLE_ENTRY* pEntry) {
    pEntry->nUserCount.fetch_sub(1);
    pEntry->lock.UnlockShared();
}

int32_t CHandleFactory::ReleaseHandle(const void* hHandle) {
    if (hHandle == nullptr) {
        return NIVRA_ERR_PARAMETER;
    }
    // Searched without bAcquire, so an entry flagged for destruction is still found; its users
    // could not leave otherwise, and the destroyer would wait forever.
    HANDLE_ENTRY* pEntry = FindEntry(hHandle, false);
    if (pEntry == nullptr) {
        return NIVRA_ERR_INVALID_HANDLE;
    }
    Unuse(pEntry);
    return 0;
}

int32_t CHandleFactory::DestroyHandle(const void* hHandle) {
    if (hHandle == nullptr) {
        return NIVRA_ERR_INVALID_HANDLE;
    }
    HANDLE_ENTRY* pEntry = FindEntry(hHandle, false);
    if (pEntry == nullptr) {
        return NIVRA_ERR_INVALID_HANDLE;
    }
    pEntry->bBeingDestroyed.store(true);
    // Waits until the users have left; a thread that still holds this handle would wait for
    // itself.
    pEntry->lock.Lock();
    CHandleObject* pObject = pEntry->pObject.load();
    // A second destroyer that waited behind the first finds null here and does not delete again.
    if (pObject == hHandle) {
        pObject->OnDestroy();
        delete pObject;
        std::unique_lock<std::shared_mutex> guard(m_lock);
        pEntry->pObject.store(nullptr);
    }
    pEntry->lock.Unlock();
    return 0;
}

void CHandleFactory::DestroyAll() {
    std::vector<HANDLE_ENTRY*> entries;
    {
        std::unique_lock<std::shared_mutex> guard(m_lock);
        entries.assign(m_entries.begin(), m_entries.end());
        for (HANDLE_ENTRY* pEntry : entries) {
            pEntry->bBeingDestroyed.store(true);
        }
    }
    for (HANDLE_ENTRY* pEntry : entries) {
        pEntry->lock.Lock();
        CHandleObject* pObject = pEntry->pObject.load();
        if (pObject != nullptr) {
            pObject->OnDestroy();
            delete pObject;
            std::unique_lock<std::shared_mutex> guard(m_lock);
            pEntry->pObject.store(nullptr);
        }
        pEntry->lock.Unlock();
    }
    std::unique_lock<std::shared_mutex> guard(m_lock);
    for (HANDLE_ENTRY* pEntry : m_entries) {
        delete pEntry;
    }
    m_entries.clear();
}

// Counts emptied entries too: after two creations and one destruction it is still 2.
size_t CHandleFactory::GetEntryCount() {
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_entries.size();
}

void CHandleFactory::ForkPrepare() { m_lock.lock(); }

void CHandleFactory::ForkParent() { m_lock.unlock(); }

void CHandleFactory::ForkChild() {
    m_entries.clear();
    // A reader/writer lock keeps the parent's waiting readers in its state even once unlocked: the
    // child's is made anew.
    new (&m_lock) std::shared_mutex;
}
