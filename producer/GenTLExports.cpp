// The library's GenTL C interface: each export runs its implementation, records the raw status as
// the thread's last status and answers it translated.
#include "DataStreamLayer/DataStreamLayer.h"
#include "DeviceLayer/DeviceLayer.h"
#include "GenTLEvent.h"
#include "GenTLLibrary.h"
#include "HandleFactory/HandleFactory.h"
#include "InterfaceLayer/IFLightController/InterfaceLayerLC.h"
#include "LibLightController/LCRequestBound.h"
#include "Logger/NivraLog.h"
#include "Tools/InnerTool.h"
#include "Tools/ZorbSafeC.h"
#include "TransportLayer/TransportLayer.h"

#include <cstring>
#include <exception>

typedef void* TL_HANDLE;
typedef void* IF_HANDLE;
typedef void* DEV_HANDLE;
typedef void* DS_HANDLE;
typedef void* PORT_HANDLE;
typedef void* BUFFER_HANDLE;
typedef void* EVENTSRC_HANDLE;
typedef uint8_t bool8_t;

namespace {

GC_ERROR Answer(int32_t nStatus) {
    SetThreadLastError(nStatus);
    return MapInnerErrorToGCError(nStatus);
}

// A handle looked up as T and held until the end of the scope, whatever leaves it.
template <class T>
class HeldHandle {
public:
    explicit HeldHandle(const void* hHandle) : m_hHandle(hHandle) {
        m_pObject = CHandleFactory::GetInstance().GetHandleObjAndLock<T>(hHandle, &m_nStatus);
    }
    ~HeldHandle() { Release(); }
    HeldHandle(const HeldHandle&) = delete;
    HeldHandle& operator=(const HeldHandle&) = delete;

    T* Get() const { return m_pObject; }
    // 0 when the lookup found the object, else its status.
    int32_t Status() const { return m_nStatus; }
    void Release() {
        if (m_pObject != nullptr) CHandleFactory::GetInstance().ReleaseHandle(m_hHandle);
        m_pObject = nullptr;
    }

private:
    const void* m_hHandle;
    T* m_pObject = nullptr;
    int32_t m_nStatus = 0;
};

// Looks the handle up as T, runs the operation and releases the handle.
template <class T, class Operation>
int32_t WithHandle(const void* hHandle, Operation operation) {
    HeldHandle<T> held(hHandle);
    return held.Get() != nullptr ? operation(held.Get()) : held.Status();
}

// No exception leaves an export: a failure that throws is answered as an error, and every lock and
// handle the call held has been given back on the way out. The call counts as in flight meanwhile.
template <class Body>
GC_ERROR Guarded(Body body) {
    LIBRARY_CALL call;
    int32_t nRet = NIVRA_ERR_DRIVER;
    try {
        nRet = body();
    } catch (const std::exception& error) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "GenTL", "", "Call failed, Exception[%s], nRet[%#x]", error.what(), nRet);
    } catch (...) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "GenTL", "", "Call failed, nRet[%#x]", nRet);
    }
    return Answer(nRet);
}

// The frame's first two tests: initialised library and a handle at all.
int32_t FrameStatus(const void* hHandle) {
    if (!IsLibraryInitialised()) return NIVRA_ERR_NOT_INITIALIZED;
    if (hHandle == nullptr) return NIVRA_ERR_INVALID_HANDLE;
    return 0;
}

// A lookup that fails on memory the caller may write to answers "wrong class" rather than "bad handle".
int32_t PortLookupStatus(const void* hPort, int32_t nRet) {
    if (nRet != NIVRA_ERR_INVALID_HANDLE) return nRet;
    return IsWritablePointer(hPort) ? NIVRA_ERR_NOT_SUPPORT : nRet;
}

// A caller's memory is checked for what the call does to it before anything is asked or written:
// a value written, a size read and written with the buffer it sizes, a text read to its end.
template <class T>
bool OutUsable(T* pValue) {
    return IsWritableRange(pValue, sizeof *pValue);
}

// A null buffer asks for the size alone.
bool SizedUsable(void* pBuffer, size_t* piSize) {
    return OutUsable(piSize) && (pBuffer == nullptr || *piSize == 0 || IsWritableRange(pBuffer, *piSize));
}

bool InfoUsable(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return OutUsable(piType) && SizedUsable(pBuffer, piSize);
}

// A transfer's size is signed 64-bit below the exports: 2^63 bytes or more is no size at all.
bool TransferSizeUsable(size_t nSize) { return nSize <= static_cast<size_t>(INT64_MAX); }

// A stacked call's count, its entries and each entry's buffer as the transfers will use them: the
// entries' sizes are written back, a read fills the buffers and a write takes from them.
bool StackUsable(PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries, bool bRead, const OwnFramePage& ownPage) {
    if (!IsWritableRange(piNumEntries, sizeof *piNumEntries, ownPage)) return false;
    const size_t nCount = *piNumEntries;
    if (nCount == 0) return true;
    if (nCount > SIZE_MAX / sizeof *pEntries || !IsWritableRange(pEntries, nCount * sizeof *pEntries, ownPage))
        return false;
    for (size_t i = 0; i < nCount; ++i) {
        const size_t nSize = pEntries[i].Size;
        if (!TransferSizeUsable(nSize)) return false;
        if (nSize != 0 && !(bRead ? IsWritableRange(pEntries[i].pBuffer, nSize, ownPage)
                                  : IsReadableRange(pEntries[i].pBuffer, nSize, ownPage)))
            return false;
    }
    return true;
}

template <class Operation>
int32_t OnPort(PORT_HANDLE hPort, Operation operation) {
    return WithHandle<IGenTLPort>(hPort, operation);
}

// Against a driver that stops answering: besides what the driver still answered, one request's
// limit in all, at most 5 s (the card's open or a channel's), 1.6 s for a GenCP read; what a failed
// open then frees is sent and not waited for.
int32_t OpenInterface(TL_HANDLE hSystem, const char* sIfaceID, IF_HANDLE* phIface, uint32_t nAccess) {
    const CLCRequestBound bound;
    int32_t nRet = FrameStatus(hSystem);
    if (nRet != 0) return nRet;
    if (!IsReadableString(sIfaceID) || !OutUsable(phIface)) return NIVRA_ERR_PARAMETER;
    HeldHandle<CTransportLayer> system(hSystem);
    CTransportLayer* pSystem = system.Get();
    if (pSystem == nullptr) return system.Status();
    CHandleFactory& factory = CHandleFactory::GetInstance();
    CInterfaceLayerLC* pCreated = nullptr;
    nRet = factory.CreateHandle(&pCreated);
    if (nRet != 0) return nRet;
    CHandleObject* hIface = pCreated;
    {
        HeldHandle<CInterfaceLayer> iface(hIface);
        nRet = iface.Status();
        if (iface.Get() != nullptr) {
            nRet = pSystem->SetInterfaceHandle(sIfaceID, pCreated);
            if (nRet == 0) nRet = iface.Get()->Init(pSystem, sIfaceID, nAccess);
            if (nRet == 0) *phIface = hIface;
        }
    }
    if (nRet != 0) {
        pSystem->ClearInterfaceHandle(pCreated);
        factory.DestroyHandle(hIface);
    }
    return nRet;
}

int32_t CloseInterfaceHandle(IF_HANDLE hIface) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet != 0) return nRet;
    {
        const HeldHandle<CInterfaceLayer> iface(hIface);
        if (iface.Get() == nullptr) return iface.Status();
    }
    // The interface's destruction takes it off its System's record, after every call on it ended.
    return CHandleFactory::GetInstance().DestroyHandle(hIface);
}

int32_t OnEvent(void* hEvent, int32_t (*operation)(IGenTLEvent*, void*), void* pArguments) {
    if (!IsLibraryInitialised()) return NIVRA_ERR_NOT_INITIALIZED;
    IGenTLEvent* pEvent = AcquireEvent(hEvent);
    if (pEvent == nullptr) return NIVRA_ERR_INVALID_HANDLE;
    struct EventRelease {
        ~EventRelease() { ReleaseEvent(pHeld); }
        IGenTLEvent* pHeld;
    } release = {pEvent};
    return operation(pEvent, pArguments);
}

// Device and DataStream calls: checks, then a lookup that no handle of this producer passes.
template <class T>
int32_t LookupOnly(const void* hHandle, bool bArgumentsBad) {
    const int32_t nRet = FrameStatus(hHandle);
    if (nRet != 0) return nRet;
    if (bArgumentsBad) return NIVRA_ERR_PARAMETER;
    return WithHandle<T>(hHandle, [](T*) { return NIVRA_ERR_NOT_SUPPORT; });
}

}  // namespace

NIVRA_EXPORT GC_ERROR GCInitLib() {
    return Guarded([&]() -> int32_t {
        SetSafeCErrorLogHook();
        return NIVRA_GenTL_GCInitLib();
    });
}

NIVRA_EXPORT GC_ERROR GCCloseLib() {
    return Guarded([&]() -> int32_t { return NIVRA_GenTL_GCCloseLib(); });
}

NIVRA_EXPORT GC_ERROR GCGetInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Guarded([&]() -> int32_t {
        SetSafeCErrorLogHook();
        if (!IsLibraryInitialised()) return NIVRA_ERR_NOT_INITIALIZED;
        if (!InfoUsable(piType, pBuffer, piSize)) return NIVRA_ERR_PARAMETER;
        return GetTLInfo(iInfoCmd, piType, pBuffer, piSize);
    });
}

NIVRA_EXPORT GC_ERROR GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) {
    // Leaves the last status alone, so it has no frame; it still lets no exception out.
    try {
        SetSafeCErrorLogHook();
        if ((piErrorCode != nullptr && !OutUsable(piErrorCode)) ||
            (piSize != nullptr && !SizedUsable(sErrText, piSize)))
            return MapInnerErrorToGCError(NIVRA_ERR_PARAMETER);
        return MapInnerErrorToGCError(
            NIVRA_GenTL_GCGetLastError(IsLibraryInitialised(), piErrorCode, sErrText, piSize));
    } catch (...) {
        return MapInnerErrorToGCError(NIVRA_ERR_DRIVER);
    }
}

NIVRA_EXPORT GC_ERROR GCGetLastNIVRACCError(int32_t* piErrorCode) {
    SetSafeCErrorLogHook();
    if (piErrorCode == nullptr) return 0;
    if (!OutUsable(piErrorCode)) return MapInnerErrorToGCError(NIVRA_ERR_PARAMETER);
    *piErrorCode = GetThreadLastError();
    return 0;
}

NIVRA_EXPORT GC_ERROR GCGetPortInfo(PORT_HANDLE hPort, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                    size_t* piSize) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hPort);
        if (nRet == 0 && !InfoUsable(piType, pBuffer, piSize)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->GetPortInfo(iInfoCmd, piType, pBuffer, piSize); });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR GCGetPortURL(PORT_HANDLE hPort, char* sURL, size_t* piSize) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hPort);
        if (nRet == 0 && !SizedUsable(sURL, piSize)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->GetURL(sURL, piSize); });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t* piNumURLs) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hPort);
        if (nRet == 0 && !OutUsable(piNumURLs)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = PortLookupStatus(hPort, OnPort(hPort, [&](IGenTLPort* p) { return p->GetNumURLs(piNumURLs); }));
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, int32_t iInfoCmd, INFO_DATATYPE* piType,
                                       void* pBuffer, size_t* piSize) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hPort);
        if (nRet == 0 && !InfoUsable(piType, pBuffer, piSize)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = PortLookupStatus(hPort, OnPort(hPort, [&](IGenTLPort* p) {
                                        return p->GetURLInfo(iURLIndex, iInfoCmd, piType, pBuffer, piSize);
                                    }));
        return nRet;
    });
}

// Register access on an Interface against a driver that stops answering at any moment: one
// request's limit in all past what the driver still answered. Its longest request is a GenCP
// command with the first read of its answer, 1.6 s (the command's 300 ms and the way back of the
// driver's answer, 1 s, then the read's 300 ms); once a request has met that limit, the call's
// further tries are not waited for. The stacked calls hold the same over all their entries.
NIVRA_EXPORT GC_ERROR GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer, size_t* piSize) {
    const OwnFramePage ownPage(__builtin_frame_address(0));
    return Guarded([&]() -> int32_t {
        const CLCRequestBound bound;
        const int64_t nStart = GetTickCountMs();
        int32_t nRet = FrameStatus(hPort);
        // Memory that failed the check is not touched again, not even for the log line. The whole
        // buffer is checked: one that runs into a page it may not write is refused before any I/O.
        const bool bSizeWritable = IsWritableRange(piSize, sizeof *piSize, ownPage);
        const bool bSizeUsable = bSizeWritable && TransferSizeUsable(*piSize);
        const bool bBufferWritable = bSizeUsable && IsWritableRange(pBuffer, *piSize != 0 ? *piSize : 1, ownPage);
        if (nRet == 0 && (!bBufferWritable || !bSizeUsable)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->Read(iAddress, pBuffer, piSize); });
        const int64_t nCost = GetTickCountMs() - nStart;
        if (nRet != 0 && bSizeWritable) *piSize = 0;
        if ((nRet != 0 || nCost > 100) && bBufferWritable && bSizeWritable && *piSize <= 4) {
            uint32_t nValue = 0;
            memcpy(&nValue, pBuffer, *piSize);
            NIVRA_LOG(NIVRA_LOG_WARNING, "GenTL::GCReadPort", "",
                      "ReadPort, Addr[0x%llx], Size[%#x], Cost[%lldms], nRet[%d], value[%#x]",
                      static_cast<unsigned long long>(iAddress), static_cast<unsigned>(*piSize),
                      static_cast<long long>(nCost), nRet, nValue);
        }
        return nRet;
    });
}

// Against a driver that stops answering: as GCReadPort.
NIVRA_EXPORT GC_ERROR GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    const OwnFramePage ownPage(__builtin_frame_address(0));
    return Guarded([&]() -> int32_t {
        const CLCRequestBound bound;
        const int64_t nStart = GetTickCountMs();
        int32_t nRet = FrameStatus(hPort);
        // The size is read and, on failure, cleared; the data is read whole. Memory that failed
        // the check is not touched again, not even for the log line.
        const bool bSizeWritable = IsWritableRange(piSize, sizeof *piSize, ownPage);
        const size_t nAsked = bSizeWritable ? *piSize : 0;
        const bool bBufferReadable =
            nAsked != 0 && TransferSizeUsable(nAsked) && IsReadableRange(pBuffer, nAsked, ownPage);
        if (nRet == 0 && (!bSizeWritable || !bBufferReadable)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->Write(iAddress, pBuffer, piSize); });
        const int64_t nCost = GetTickCountMs() - nStart;
        if (nRet != 0 && bSizeWritable) *piSize = 0;
        if (nRet != 0 || nCost > 100) {
            const unsigned long long nSize = bSizeWritable ? *piSize : 0;
            if (pBuffer != nullptr) {
                uint32_t nValue = 0;
                if (bBufferReadable) memcpy(&nValue, pBuffer, nAsked < 4 ? nAsked : 4);
                NIVRA_LOG(NIVRA_LOG_WARNING, "GenTL::GCWritePort", "",
                          "WritePort, Addr[0x%llx], Size[%llx], Cost[%lld ms], nRet[%d], value[%#x]",
                          static_cast<unsigned long long>(iAddress), nSize, static_cast<long long>(nCost), nRet,
                          nValue);
            } else
                NIVRA_LOG(NIVRA_LOG_WARNING, "GenTL::GCWritePort", "",
                          "WritePort, Addr[0x%llx], Size[%#lx], Cost[%llx ms], nRet[%d], Write to [nil]",
                          static_cast<unsigned long long>(iAddress), static_cast<unsigned long>(nSize),
                          static_cast<unsigned long long>(nCost), nRet);
        }
        return nRet;
    });
}

// Against a driver that stops answering: as GCReadPort, for all entries together.
NIVRA_EXPORT GC_ERROR GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) {
    const OwnFramePage ownPage(__builtin_frame_address(0));
    return Guarded([&]() -> int32_t {
        const CLCRequestBound bound;
        int32_t nRet = FrameStatus(hPort);
        if (nRet == 0 && (pEntries == nullptr || piNumEntries == nullptr)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0 && !IsWritablePointer(hPort)) nRet = NIVRA_ERR_INVALID_HANDLE;
        if (nRet == 0 && !StackUsable(pEntries, piNumEntries, true, ownPage)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->ReadStacked(pEntries, piNumEntries); });
        return nRet;
    });
}

// Against a driver that stops answering: as GCReadPort, for all entries together.
NIVRA_EXPORT GC_ERROR GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) {
    const OwnFramePage ownPage(__builtin_frame_address(0));
    return Guarded([&]() -> int32_t {
        const CLCRequestBound bound;
        int32_t nRet = FrameStatus(hPort);
        if (nRet == 0 && (pEntries == nullptr || piNumEntries == nullptr)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0 && !StackUsable(pEntries, piNumEntries, false, ownPage)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->WriteStacked(pEntries, piNumEntries); });
        return nRet;
    });
}

// Against a driver that stopped answering: one request's limit (5 s), telling the driver that the
// upgrade runs; the upgrade starts all the same, and its failure comes through GCGetUpgradeProcess.
NIVRA_EXPORT GC_ERROR GCLoadUpgradeFile(PORT_HANDLE hPort, const char* sFilePath) {
    return Guarded([&]() -> int32_t {
        const CLCRequestBound bound;
        int32_t nRet = FrameStatus(hPort);
        if (nRet == 0 && !IsReadableString(sFilePath)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->LoadUpgradeFile(sFilePath); });
        return nRet;
    });
}

// Against a driver that stopped answering: at once while the upgrade runs; each call once it has
// ended, one request's limit (5 s), telling the driver that the upgrade ended. The upgrade itself
// fails at its first command's limit, 1.6 s (see GCReadPort).
NIVRA_EXPORT GC_ERROR GCGetUpgradeProcess(PORT_HANDLE hPort, int32_t* piProgress) {
    return Guarded([&]() -> int32_t {
        const CLCRequestBound bound;
        int32_t nRet = FrameStatus(hPort);
        if (nRet == 0 && !OutUsable(piProgress)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->GetUpgradeProcess(piProgress); });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR GCSetConfigIntValue(PORT_HANDLE hPort, uint32_t iKey, int64_t iValue) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hPort);
        if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->SetConfigIntValue(iKey, iValue); });
        return nRet;
    });
}

// Against a driver that stopped answering: one request's limit (5 s), opening the event's channel or
// asking for its size; freeing a channel half made is then sent and not waited for.
NIVRA_EXPORT GC_ERROR GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, int32_t iEventID, EVENT_HANDLE* phEvent) {
    return Guarded([&]() -> int32_t {
        const CLCRequestBound bound;
        int32_t nRet = FrameStatus(hEventSrc);
        if (nRet == 0 && !OutUsable(phEvent)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<IGenTLEventSrc>(hEventSrc,
                                              [&](IGenTLEventSrc* p) { return p->RegisterEvent(iEventID, phEvent); });
        return nRet;
    });
}

// Against a driver that stopped answering: the trigger event's read is cancelled, waiting 1 s at
// most for the driver, and freeing its channel is then sent and not waited for; the interface event
// asks nothing of the driver.
NIVRA_EXPORT GC_ERROR GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, int32_t iEventID) {
    return Guarded([&]() -> int32_t {
        const CLCRequestBound bound;
        int32_t nRet = FrameStatus(hEventSrc);
        if (nRet == 0)
            nRet =
                WithHandle<IGenTLEventSrc>(hEventSrc, [&](IGenTLEventSrc* p) { return p->UnRegisterEvent(iEventID); });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR TLOpen(TL_HANDLE* phSystem) {
    return Guarded([&]() -> int32_t {
        SetSafeCErrorLogHook();
        if (!IsLibraryInitialised()) return NIVRA_ERR_NOT_INITIALIZED;
        if (!OutUsable(phSystem)) return NIVRA_ERR_PARAMETER;
        CHandleFactory& factory = CHandleFactory::GetInstance();
        CTransportLayer* pSystem = nullptr;
        int32_t nRet = factory.CreateHandle(&pSystem);
        if (nRet != 0) return nRet;
        CHandleObject* hSystem = pSystem;
        nRet = pSystem->Init();
        if (nRet != 0) {
            factory.DestroyHandle(hSystem);
            return nRet;
        }
        *phSystem = hSystem;
        return 0;
    });
}

// Against a driver that stopped answering, one request's limit in all (5 s), besides the wait for
// other threads' calls on the handle and its interfaces: see CloseInterfaceHandle.
NIVRA_EXPORT GC_ERROR TLClose(TL_HANDLE hSystem) {
    return Guarded([&]() -> int32_t {
        const CLCRequestBound bound;
        int32_t nRet = FrameStatus(hSystem);
        if (nRet == 0) nRet = WithHandle<CTransportLayer>(hSystem, [](CTransportLayer*) { return 0; });
        if (nRet == 0) nRet = CHandleFactory::GetInstance().DestroyHandle(hSystem);
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR TLGetInfo(TL_HANDLE hSystem, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                size_t* piSize) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hSystem);
        if (nRet == 0 && !InfoUsable(piType, pBuffer, piSize)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CTransportLayer>(
                hSystem, [&](CTransportLayer*) { return GetTLInfo(iInfoCmd, piType, pBuffer, piSize); });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR TLGetNumInterfaces(TL_HANDLE hSystem, uint32_t* piNumIfaces) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hSystem);
        if (nRet == 0 && !OutUsable(piNumIfaces)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CTransportLayer>(hSystem,
                                               [&](CTransportLayer* p) { return p->GetNumInterfaces(piNumIfaces); });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR TLGetInterfaceID(TL_HANDLE hSystem, uint32_t iIndex, char* sIfaceID, size_t* piSize) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hSystem);
        if (nRet == 0 && !SizedUsable(sIfaceID, piSize)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CTransportLayer>(
                hSystem, [&](CTransportLayer* p) { return p->GetInterfaceID(iIndex, sIfaceID, piSize); });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR TLGetInterfaceInfo(TL_HANDLE hSystem, const char* sIfaceID, int32_t iInfoCmd,
                                         INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hSystem);
        if (nRet == 0 && (!IsReadableString(sIfaceID) || !InfoUsable(piType, pBuffer, piSize)))
            nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CTransportLayer>(hSystem, [&](CTransportLayer* p) {
                return p->GetInterfaceInfo(sIfaceID, iInfoCmd, piType, pBuffer, piSize);
            });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR TLOpenInterface(TL_HANDLE hSystem, const char* sIfaceID, IF_HANDLE* phIface) {
    return Guarded([&]() -> int32_t { return OpenInterface(hSystem, sIfaceID, phIface, 2); });
}

NIVRA_EXPORT GC_ERROR TLOpenInterfaceWithAccessFlag(TL_HANDLE hSystem, const char* sIfaceID, IF_HANDLE* phIface,
                                                    uint32_t iAccess) {
    return Guarded([&]() -> int32_t { return OpenInterface(hSystem, sIfaceID, phIface, iAccess); });
}

// The caller's time-out bounds how long the listing waits for a driver that stopped answering, never
// what a driver that answers may take: each request may wait its floor, so that a time-out of 0
// lists what the driver answers now. Against a stopped driver the listing ends within the larger
// of the two and answers the time-out; the list stays as it was.
NIVRA_EXPORT GC_ERROR TLUpdateInterfaceList(TL_HANDLE hSystem, bool8_t* pbChanged, uint64_t iTimeout) {
    return Guarded([&]() -> int32_t {
        // As long as the card is given to answer one GenCP command.
        const uint32_t LISTING_REQUEST_FLOOR_MS = 300;
        const CLCRequestBound bound(iTimeout >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(iTimeout),
                                    LISTING_REQUEST_FLOOR_MS);
        int32_t nRet = FrameStatus(hSystem);
        if (nRet == 0)
            nRet = WithHandle<CTransportLayer>(hSystem, [&](CTransportLayer* p) {
                bool bChanged = false;
                // A flag that cannot be written is not asked for.
                const bool bFlagWritable = IsWritableRange(pbChanged, sizeof *pbChanged);
                const int32_t nUpdate = p->UpdateInterfaceList(bFlagWritable ? &bChanged : nullptr);
                if (nUpdate == 0 && bFlagWritable) *pbChanged = bChanged ? 1 : 0;
                return nUpdate;
            });
        return nRet;
    });
}

// Against a driver that stopped answering, one request's limit in all, besides the wait for other
// threads' calls on the handle: its waiters for raw events are released first, their cancels
// waiting 1 s at most for the driver, and once one request has waited out its limit the close's
// further requests are sent and not waited for. Without such waiters the first request, freeing
// the GenCP channel, waits its 5 s.
NIVRA_EXPORT GC_ERROR IFClose(IF_HANDLE hIface) {
    return Guarded([&]() -> int32_t {
        const CLCRequestBound bound;
        return CloseInterfaceHandle(hIface);
    });
}

NIVRA_EXPORT GC_ERROR IFGetInfo(IF_HANDLE hIface, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                size_t* piSize) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hIface);
        if (nRet == 0 && !InfoUsable(piType, pBuffer, piSize)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CInterfaceLayer>(
                hIface, [&](CInterfaceLayer* p) { return p->GetInterfaceInfo(iInfoCmd, piType, pBuffer, piSize); });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR IFGetNumDevices(IF_HANDLE hIface, uint32_t* piNumDevices) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hIface);
        if (nRet == 0 && !OutUsable(piNumDevices)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet =
                WithHandle<CInterfaceLayer>(hIface, [&](CInterfaceLayer* p) { return p->GetNumDevices(piNumDevices); });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hIface);
        if (nRet == 0 && !OutUsable(phSystem)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CInterfaceLayer>(hIface, [&](CInterfaceLayer* p) {
                CTransportLayer* pParent = nullptr;
                const int32_t nParent = p->GetParentTL(&pParent);
                if (nParent == 0) *phSystem = static_cast<CHandleObject*>(pParent);
                return nParent;
            });
        return nRet;
    });
}

// Against a driver that stops answering: its one request's limit, 5 s, and the time-out said.
NIVRA_EXPORT GC_ERROR IFGetVersionString(IF_HANDLE hIface, char* pVersion, size_t nVersionSize, char* pDriverInfo,
                                         size_t nDriverInfoSize) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hIface);
        if (nRet == 0 && (pVersion == nullptr || pDriverInfo == nullptr)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0 && ((nVersionSize != 0 && !IsWritableRange(pVersion, nVersionSize)) ||
                          (nDriverInfoSize != 0 && !IsWritableRange(pDriverInfo, nDriverInfoSize))))
            nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CInterfaceLayer>(hIface, [&](CInterfaceLayer* p) {
                return p->GetVersionString(pVersion, nVersionSize, pDriverInfo, nDriverInfoSize);
            });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t) {
    return Guarded([&]() -> int32_t {
        const int64_t nStart = GetTickCountMs();
        int32_t nRet = FrameStatus(hIface);
        if (nRet == 0)
            nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
        NIVRA_LOG(NIVRA_LOG_DEBUG, "GenTL::IFUpdateDeviceList", "",
                  "UpdateDeviceList end, nRet[%d], pbChanged:[%d] time[%dms]", nRet,
                  IsReadableRange(pbChanged, sizeof *pbChanged) ? *pbChanged : 0,
                  static_cast<int>(GetTickCountMs() - nStart));
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR IFGetDeviceID(IF_HANDLE hIface, uint32_t, char*, size_t* piSize) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hIface);
        if (nRet == 0 && !OutUsable(piSize)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, int32_t, INFO_DATATYPE* piType, void*,
                                      size_t* piSize) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hIface);
        if (nRet == 0 && (!IsReadableString(sDeviceID) || !OutUsable(piType) || !OutUsable(piSize)))
            nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, int32_t iOpenFlags, DEV_HANDLE* phDevice) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hIface);
        if (nRet == 0 && (!IsReadableString(sDeviceID) || !OutUsable(phDevice))) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0 && iOpenFlags == 1) nRet = NIVRA_ERR_NOT_SUPPORT;
        if (nRet == 0 && iOpenFlags == 0) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CInterfaceLayer>(hIface, [&](CInterfaceLayer* p) {
                CHandleFactory& factory = CHandleFactory::GetInstance();
                CDeviceLayerLC* pDevice = nullptr;
                int32_t nOpen = factory.CreateHandle(&pDevice);
                if (nOpen != 0) return nOpen;
                // A light-controller card takes no device: the attach is refused and the device dropped.
                nOpen = p->AddDeviceHandle(sDeviceID, pDevice);
                if (nOpen != 0) {
                    p->DeleteDeviceHandle(pDevice);
                    factory.DestroyHandle(static_cast<CHandleObject*>(pDevice));
                }
                return nOpen;
            });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR IFSwitchAccess(IF_HANDLE hIface, uint32_t) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hIface);
        if (nRet == 0)
            nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR IFSetRemoteDeviceIP(IF_HANDLE hIface, const char* sDeviceID, uint32_t, uint32_t) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hIface);
        if (nRet == 0 && !IsReadableString(sDeviceID)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR IFSetRemoteDeviceIPConfig(IF_HANDLE hIface, const char* sDeviceID, uint32_t) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hIface);
        if (nRet == 0 && !IsReadableString(sDeviceID)) nRet = NIVRA_ERR_PARAMETER;
        if (nRet == 0)
            nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
        return nRet;
    });
}

// Against a driver that stopped answering: the trigger event (1002) waits the caller's time-out and
// asks nothing of the driver; the interface event (1003) reads from the driver, the caller's time-out
// and the way back of the driver's answer, 1 s. Without a time-out either waits until EventKill
// (1002), the event's unregistration or the interface's close ends it.
NIVRA_EXPORT GC_ERROR EventGetData(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    return Guarded([&]() -> int32_t {
        struct Arguments {
            void* pBuffer;
            size_t* piSize;
            uint64_t iTimeout;
        } arguments = {pBuffer, piSize, iTimeout};
        return OnEvent(
            hEvent,
            [](IGenTLEvent* p, void* a) {
                Arguments* pArgs = static_cast<Arguments*>(a);
                if (pArgs->pBuffer != nullptr && !SizedUsable(pArgs->pBuffer, pArgs->piSize))
                    return NIVRA_ERR_PARAMETER;
                return p->GetData(pArgs->pBuffer, pArgs->piSize, pArgs->iTimeout);
            },
            &arguments);
    });
}

// Asks nothing of the driver: at once, whatever the driver does.
NIVRA_EXPORT GC_ERROR EventGetInfo(EVENT_HANDLE hEvent, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                   size_t* piSize) {
    return Guarded([&]() -> int32_t {
        struct Arguments {
            int32_t iInfoCmd;
            INFO_DATATYPE* piType;
            void* pBuffer;
            size_t* piSize;
        } arguments = {iInfoCmd, piType, pBuffer, piSize};
        return OnEvent(
            hEvent,
            [](IGenTLEvent* p, void* a) {
                Arguments* pArgs = static_cast<Arguments*>(a);
                if (!InfoUsable(pArgs->piType, pArgs->pBuffer, pArgs->piSize)) return NIVRA_ERR_PARAMETER;
                return p->GetInfo(pArgs->iInfoCmd, pArgs->piType, pArgs->pBuffer, pArgs->piSize);
            },
            &arguments);
    });
}

// Asks nothing of the driver: at once, whatever the driver does.
NIVRA_EXPORT GC_ERROR EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize, int32_t iInfoCmd,
                                       INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) {
    return Guarded([&]() -> int32_t {
        struct Arguments {
            const void* pInBuffer;
            size_t iInSize;
            int32_t iInfoCmd;
            INFO_DATATYPE* piType;
            void* pOutBuffer;
            size_t* piOutSize;
        } arguments = {pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize};
        return OnEvent(
            hEvent,
            [](IGenTLEvent* p, void* a) {
                Arguments* pArgs = static_cast<Arguments*>(a);
                if ((pArgs->iInSize != 0 && !IsReadableRange(pArgs->pInBuffer, pArgs->iInSize)) ||
                    !InfoUsable(pArgs->piType, pArgs->pOutBuffer, pArgs->piOutSize))
                    return NIVRA_ERR_PARAMETER;
                return p->GetDataInfo(pArgs->pInBuffer, pArgs->iInSize, pArgs->iInfoCmd, pArgs->piType,
                                      pArgs->pOutBuffer, pArgs->piOutSize);
            },
            &arguments);
    });
}

// Asks nothing of the driver: at once, whatever the driver does.
NIVRA_EXPORT GC_ERROR EventFlush(EVENT_HANDLE hEvent) {
    return Guarded([&]() -> int32_t {
        return OnEvent(
            hEvent, [](IGenTLEvent* p, void*) { return p->Flush(); }, nullptr);
    });
}

// Asks nothing of the driver: at once, whatever the driver does; a waiting EventGetData of the
// trigger event returns.
NIVRA_EXPORT GC_ERROR EventKill(EVENT_HANDLE hEvent) {
    return Guarded([&]() -> int32_t {
        return OnEvent(
            hEvent, [](IGenTLEvent* p, void*) { return p->Kill(); }, nullptr);
    });
}

NIVRA_EXPORT GC_ERROR DevClose(DEV_HANDLE hDevice) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDeviceLayer>(hDevice, false); });
}

NIVRA_EXPORT GC_ERROR DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t, char*, size_t* piSize) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDeviceLayer>(hDevice, !OutUsable(piSize)); });
}

NIVRA_EXPORT GC_ERROR DevGetInfo(DEV_HANDLE hDevice, int32_t, INFO_DATATYPE* piType, void*, size_t* piSize) {
    return Guarded(
        [&]() -> int32_t { return LookupOnly<CDeviceLayer>(hDevice, !OutUsable(piType) || !OutUsable(piSize)); });
}

NIVRA_EXPORT GC_ERROR DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t* piNumDataStreams) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDeviceLayer>(hDevice, !OutUsable(piNumDataStreams)); });
}

NIVRA_EXPORT GC_ERROR DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDeviceLayer>(hDevice, !OutUsable(phIface)); });
}

NIVRA_EXPORT GC_ERROR DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDeviceLayer>(hDevice, !OutUsable(phRemoteDevice)); });
}

NIVRA_EXPORT GC_ERROR DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream) {
    return Guarded([&]() -> int32_t {
        return LookupOnly<CDeviceLayer>(hDevice, !IsReadableString(sDataStreamID) || !OutUsable(phDataStream));
    });
}

NIVRA_EXPORT GC_ERROR DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t, void*, BUFFER_HANDLE* phBuffer) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDataStreamLayer>(hDataStream, !OutUsable(phBuffer)); });
}

// The buffer is the one a stream would fill: writable over its whole size.
NIVRA_EXPORT GC_ERROR DSAnnounceBuffer(DS_HANDLE hDataStream, void* pBuffer, size_t iSize, void*,
                                       BUFFER_HANDLE* phBuffer) {
    return Guarded([&]() -> int32_t {
        return LookupOnly<CDataStreamLayer>(hDataStream,
                                            !IsWritableRange(pBuffer, iSize != 0 ? iSize : 1) || !OutUsable(phBuffer));
    });
}

NIVRA_EXPORT GC_ERROR DSClose(DS_HANDLE hDataStream) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDataStreamLayer>(hDataStream, false); });
}

NIVRA_EXPORT GC_ERROR DSFlushQueue(DS_HANDLE hDataStream, int32_t) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDataStreamLayer>(hDataStream, false); });
}

NIVRA_EXPORT GC_ERROR DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void*, size_t* piNumChunks) {
    return Guarded([&]() -> int32_t {
        return LookupOnly<CDataStreamLayer>(hDataStream, hBuffer == nullptr || !OutUsable(piNumChunks));
    });
}

NIVRA_EXPORT GC_ERROR DSGetBufferID(DS_HANDLE hDataStream, uint32_t, BUFFER_HANDLE* phBuffer) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDataStreamLayer>(hDataStream, !OutUsable(phBuffer)); });
}

NIVRA_EXPORT GC_ERROR DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, int32_t, INFO_DATATYPE*, void*,
                                      size_t*) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hDataStream);
        if (nRet == 0 && (hBuffer == nullptr || !IsWritablePointer(hDataStream) || !IsWritablePointer(hBuffer)))
            nRet = NIVRA_ERR_INVALID_HANDLE;
        if (nRet == 0) nRet = LookupOnly<CDataStreamLayer>(hDataStream, false);
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR DSGetBufferPartInfo(DS_HANDLE, BUFFER_HANDLE, uint32_t, int32_t, INFO_DATATYPE*, void*, size_t*) {
    return Guarded(
        [&]() -> int32_t { return IsLibraryInitialised() ? NIVRA_ERR_NOT_SUPPORT : NIVRA_ERR_NOT_INITIALIZED; });
}

NIVRA_EXPORT GC_ERROR DSGetInfo(DS_HANDLE hDataStream, int32_t, INFO_DATATYPE* piType, void*, size_t* piSize) {
    return Guarded([&]() -> int32_t {
        return LookupOnly<CDataStreamLayer>(hDataStream, !OutUsable(piType) || !OutUsable(piSize));
    });
}

NIVRA_EXPORT GC_ERROR DSGetNumBufferParts(DS_HANDLE, BUFFER_HANDLE, uint32_t*) {
    return Guarded(
        [&]() -> int32_t { return IsLibraryInitialised() ? NIVRA_ERR_NOT_SUPPORT : NIVRA_ERR_NOT_INITIALIZED; });
}

NIVRA_EXPORT GC_ERROR DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE* phDevice) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDataStreamLayer>(hDataStream, !OutUsable(phDevice)); });
}

NIVRA_EXPORT GC_ERROR DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer) {
    return Guarded([&]() -> int32_t {
        int32_t nRet = FrameStatus(hDataStream);
        if (nRet == 0 && (hBuffer == nullptr || !IsWritablePointer(hDataStream) || !IsWritablePointer(hBuffer)))
            nRet = NIVRA_ERR_INVALID_HANDLE;
        if (nRet == 0) nRet = LookupOnly<CDataStreamLayer>(hDataStream, false);
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR DSRegisterExceptionCallback(DS_HANDLE hDataStream, void*, void*) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDataStreamLayer>(hDataStream, false); });
}

NIVRA_EXPORT GC_ERROR DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void**, void**) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDataStreamLayer>(hDataStream, hBuffer == nullptr); });
}

NIVRA_EXPORT GC_ERROR DSRevokeBufferEx(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** ppBuffer, void**) {
    return Guarded([&]() -> int32_t {
        return LookupOnly<CDataStreamLayer>(hDataStream, hBuffer == nullptr || !OutUsable(ppBuffer));
    });
}

NIVRA_EXPORT GC_ERROR DSStartAcquisition(DS_HANDLE hDataStream, int32_t, uint64_t) {
    return Guarded([&]() -> int32_t {
        const int64_t nStart = GetTickCountMs();
        const int32_t nRet = LookupOnly<CDataStreamLayer>(hDataStream, false);
        NIVRA_LOG(NIVRA_LOG_DEBUG, "GenTL::DSStartAcquisition", "",
                  "NIVRA_GenTL_DSStartAcquisition cost [%lld]ms, nRet[%d]",
                  static_cast<long long>(GetTickCountMs() - nStart), nRet);
        return nRet;
    });
}

NIVRA_EXPORT GC_ERROR DSStopAcquisition(DS_HANDLE hDataStream, int32_t) {
    return Guarded([&]() -> int32_t { return LookupOnly<CDataStreamLayer>(hDataStream, false); });
}
