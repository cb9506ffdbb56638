#include "HandleFactory/HandleFactory.h"

#include <vector>

CHandleFactory& CHandleFactory::GetInstance()
{
    static CHandleFactory instance;
    return instance;
}

CHandleFactory::CHandleFactory()
{
    ZORB_InitLock(&m_lock);
}

CHandleFactory::~CHandleFactory()
{
    DestroyAll();
    ZORB_DestroyLock(&m_lock);
}

int32_t CHandleFactory::Register(CHandleObject* pObject)
{
    ZORB_Lock(&m_lock);
    for (HANDLE_ENTRY* pEntry : m_entries)
    {
        if (pEntry->pObject == nullptr && pEntry->nUserCount.load() == 0)
        {
            pEntry->pObject = pObject;
            pEntry->bBeingDestroyed.store(false);
            ZORB_Unlock(&m_lock);
            return 0;
        }
    }
    ZORB_Unlock(&m_lock);
    HANDLE_ENTRY* pEntry = new (std::nothrow) HANDLE_ENTRY;
    if (pEntry == nullptr)
    {
        pObject->OnDestroy();
        delete pObject;
        return NIVRA_ERR_RESOURCE;
    }
    pEntry->pObject = pObject;
    pEntry->bBeingDestroyed.store(false);
    pEntry->nUserCount.store(0);
    ZORB_Lock(&m_lock);
    m_entries.push_back(pEntry);
    ZORB_Unlock(&m_lock);
    return 0;
}

HANDLE_ENTRY* CHandleFactory::AcquireEntry(const void* hHandle)
{
    if (hHandle == nullptr)
    {
        return nullptr;
    }
    ZORB_Lock(&m_lock);
    for (HANDLE_ENTRY* pEntry : m_entries)
    {
        if (pEntry->pObject == hHandle && !pEntry->bBeingDestroyed.load())
        {
            pEntry->nUserCount.fetch_add(1);
            ZORB_Unlock(&m_lock);
            return pEntry;
        }
    }
    ZORB_Unlock(&m_lock);
    return nullptr;
}

HANDLE_ENTRY* CHandleFactory::FindEntry(const void* hHandle)
{
    ZORB_Lock(&m_lock);
    for (HANDLE_ENTRY* pEntry : m_entries)
    {
        if (pEntry->pObject == hHandle)
        {
            ZORB_Unlock(&m_lock);
            return pEntry;
        }
    }
    ZORB_Unlock(&m_lock);
    return nullptr;
}

CHandleObject* CHandleFactory::LockAcquiredEntry(HANDLE_ENTRY* pEntry, const void* hHandle)
{
    pEntry->lock.LockShared();
    // The object pointer changes only under the registry lock.
    ZORB_Lock(&m_lock);
    CHandleObject* pObject = pEntry->pObject;
    ZORB_Unlock(&m_lock);
    if (pEntry->bBeingDestroyed.load() || pObject != hHandle)
    {
        Unuse(pEntry);
        return nullptr;
    }
    return pObject;
}

void CHandleFactory::Unuse(HANDLE_ENTRY* pEntry)
{
    pEntry->nUserCount.fetch_sub(1);
    pEntry->lock.UnlockShared();
}

int32_t CHandleFactory::ReleaseHandle(const void* hHandle)
{
    if (hHandle == nullptr)
    {
        return NIVRA_ERR_PARAMETER;
    }
    HANDLE_ENTRY* pEntry = FindEntry(hHandle);
    if (pEntry == nullptr)
    {
        return NIVRA_ERR_INVALID_HANDLE;
    }
    Unuse(pEntry);
    return 0;
}

int32_t CHandleFactory::DestroyHandle(const void* hHandle)
{
    if (hHandle == nullptr)
    {
        return NIVRA_ERR_INVALID_HANDLE;
    }
    HANDLE_ENTRY* pEntry = FindEntry(hHandle);
    if (pEntry == nullptr)
    {
        return NIVRA_ERR_INVALID_HANDLE;
    }
    pEntry->bBeingDestroyed.store(true);
    pEntry->lock.Lock();
    ZORB_Lock(&m_lock);
    CHandleObject* pObject = pEntry->pObject == hHandle ? pEntry->pObject : nullptr;
    ZORB_Unlock(&m_lock);
    if (pObject != nullptr)
    {
        pObject->OnDestroy();
        delete pObject;
        ZORB_Lock(&m_lock);
        pEntry->pObject = nullptr;
        ZORB_Unlock(&m_lock);
    }
    pEntry->lock.Unlock();
    return 0;
}

void CHandleFactory::DestroyAll()
{
    ZORB_Lock(&m_lock);
    std::vector<HANDLE_ENTRY*> entries(m_entries.begin(), m_entries.end());
    for (HANDLE_ENTRY* pEntry : entries)
    {
        pEntry->bBeingDestroyed.store(true);
    }
    ZORB_Unlock(&m_lock);
    for (HANDLE_ENTRY* pEntry : entries)
    {
        pEntry->lock.Lock();
        ZORB_Lock(&m_lock);
        CHandleObject* pObject = pEntry->pObject;
        ZORB_Unlock(&m_lock);
        if (pObject != nullptr)
        {
            pObject->OnDestroy();
            delete pObject;
            ZORB_Lock(&m_lock);
            pEntry->pObject = nullptr;
            ZORB_Unlock(&m_lock);
        }
        pEntry->lock.Unlock();
    }
    ZORB_Lock(&m_lock);
    for (HANDLE_ENTRY* pEntry : m_entries)
    {
        delete pEntry;
    }
    m_entries.clear();
    ZORB_Unlock(&m_lock);
}

size_t CHandleFactory::GetEntryCount()
{
    ZORB_Lock(&m_lock);
    const size_t nCount = m_entries.size();
    ZORB_Unlock(&m_lock);
    return nCount;
}
