// The registry of live module objects: the only way from a GenTL handle to its object.
#pragma once

#include "HandleFactory/HandleObject.h"
#include "HandleFactory/RWLock.h"
#include "Logger/NivraLog.h"

#include <atomic>
#include <exception>
#include <list>
#include <new>
#include <shared_mutex>

struct HANDLE_ENTRY {
    // Changed under the registry lock; read without it by a call that holds the entry.
    std::atomic<CHandleObject*> pObject;
    std::atomic<bool> bBeingDestroyed;
    std::atomic<int32_t> nUserCount;
    CRWLock lock;
};

class CHandleFactory {
public:
    static CHandleFactory& GetInstance();

    template <class T>
    int32_t CreateHandle(T** ppObject);

    // The registered object seen as T (a module class or a facet), held until ReleaseHandle.
    template <class T>
    T* GetHandleObjAndLock(const void* hHandle, int32_t* pnStatus);

    int32_t ReleaseHandle(const void* hHandle);
    int32_t DestroyHandle(const void* hHandle);
    void DestroyAll();

    size_t GetEntryCount();

    // Around a fork: the registry is held still while the process is copied; the child forgets
    // the parent's objects unclosed, since closing them would free the parent's driver channels
    // and wait for threads that stayed in the parent.
    void ForkPrepare();
    void ForkParent();
    void ForkChild();

    CHandleFactory();
    ~CHandleFactory();
    CHandleFactory(const CHandleFactory&) = delete;
    CHandleFactory& operator=(const CHandleFactory&) = delete;

private:
    int32_t Register(CHandleObject* pObject);
    // The live entry of hHandle with one more user, or null.
    HANDLE_ENTRY* AcquireEntry(const void* hHandle);
    // The first entry holding hHandle; to acquire, only a live one, with one more user.
    HANDLE_ENTRY* FindEntry(const void* hHandle, bool bAcquire);
    CHandleObject* LockAcquiredEntry(HANDLE_ENTRY* pEntry, const void* hHandle);
    void Unuse(HANDLE_ENTRY* pEntry);

    std::list<HANDLE_ENTRY*> m_entries;
    // Searches share the registry lock; creating, reusing and freeing entries take it alone.
    std::shared_mutex m_lock;
};

template <class T>
int32_t CHandleFactory::CreateHandle(T** ppObject) {
    T* pObject = nullptr;
    try {
        pObject = new T;
    } catch (const std::exception& error) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CHandleFactory::CreateHandle", "", "new T failed! Exception[%s]", error.what());
        return NIVRA_ERR_RESOURCE;
    }
    if (pObject->OnCreate() != 0) {
        delete pObject;
        return NIVRA_ERR_RESOURCE;
    }
    const int32_t nStatus = Register(pObject);
    if (nStatus == 0) {
        *ppObject = pObject;
    }
    return nStatus;
}

template <class T>
T* CHandleFactory::GetHandleObjAndLock(const void* hHandle, int32_t* pnStatus) {
    HANDLE_ENTRY* pEntry = AcquireEntry(hHandle);
    CHandleObject* pObject = pEntry ? LockAcquiredEntry(pEntry, hHandle) : nullptr;
    if (pObject == nullptr) {
        *pnStatus = NIVRA_ERR_INVALID_HANDLE;
        return nullptr;
    }
    T* pTyped = dynamic_cast<T*>(pObject);
    if (pTyped == nullptr) {
        Unuse(pEntry);
        *pnStatus = NIVRA_ERR_NOT_SUPPORT;
        return nullptr;
    }
    *pnStatus = 0;
    return pTyped;
}
