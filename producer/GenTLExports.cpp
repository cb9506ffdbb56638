// The library's GenTL C interface: each export runs its implementation, records the raw status as
// the thread's last status and answers it translated.
#include "DataStreamLayer/DataStreamLayer.h"
#include "DeviceLayer/DeviceLayer.h"
#include "GenTLEvent.h"
#include "GenTLLibrary.h"
#include "HandleFactory/HandleFactory.h"
#include "InterfaceLayer/IFLightController/InterfaceLayerLC.h"
#include "Logger/NivraLog.h"
#include "Tools/InnerTool.h"
#include "Tools/ZorbSafeC.h"
#include "TransportLayer/TransportLayer.h"

#include <cstring>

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

// Looks the handle up as T, runs the operation and releases the handle.
template <class T, class Operation>
int32_t WithHandle(const void* hHandle, Operation operation) {
    CHandleFactory& factory = CHandleFactory::GetInstance();
    int32_t nRet = 0;
    T* pObject = factory.GetHandleObjAndLock<T>(hHandle, &nRet);
    if (pObject == nullptr) return nRet;
    nRet = operation(pObject);
    factory.ReleaseHandle(hHandle);
    return nRet;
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

template <class Operation>
int32_t OnPort(PORT_HANDLE hPort, Operation operation) {
    return WithHandle<IGenTLPort>(hPort, operation);
}

int32_t OpenInterface(TL_HANDLE hSystem, const char* sIfaceID, IF_HANDLE* phIface, uint32_t nAccess) {
    int32_t nRet = FrameStatus(hSystem);
    if (nRet != 0) return nRet;
    if (sIfaceID == nullptr || phIface == nullptr) return NIVRA_ERR_PARAMETER;
    CHandleFactory& factory = CHandleFactory::GetInstance();
    CTransportLayer* pSystem = factory.GetHandleObjAndLock<CTransportLayer>(hSystem, &nRet);
    if (pSystem == nullptr) return nRet;
    CInterfaceLayerLC* pCreated = nullptr;
    nRet = factory.CreateHandle(&pCreated);
    if (nRet != 0) {
        factory.ReleaseHandle(hSystem);
        return nRet;
    }
    CHandleObject* hIface = pCreated;
    CInterfaceLayer* pInterface = factory.GetHandleObjAndLock<CInterfaceLayer>(hIface, &nRet);
    if (pInterface != nullptr) {
        nRet = pSystem->SetInterfaceHandle(sIfaceID, pCreated);
        if (nRet == 0) nRet = pInterface->Init(pSystem, sIfaceID, nAccess);
        if (nRet == 0) *phIface = hIface;
        factory.ReleaseHandle(hIface);
    }
    if (nRet != 0) {
        pSystem->ClearInterfaceHandle(pCreated);
        factory.DestroyHandle(hIface);
    }
    factory.ReleaseHandle(hSystem);
    return nRet;
}

int32_t CloseInterface(IF_HANDLE hIface) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet != 0) return nRet;
    CHandleFactory& factory = CHandleFactory::GetInstance();
    CInterfaceLayer* pInterface = factory.GetHandleObjAndLock<CInterfaceLayer>(hIface, &nRet);
    if (pInterface == nullptr) return nRet;
    CTransportLayer* pParent = nullptr;
    pInterface->GetParentTL(&pParent);
    if (pParent != nullptr) {
        CHandleObject* hParent = pParent;
        int32_t nParent = 0;
        if (factory.GetHandleObjAndLock<CTransportLayer>(hParent, &nParent) != nullptr) {
            pParent->ClearInterfaceHandle(static_cast<CInterfaceLayerLC*>(pInterface));
            factory.ReleaseHandle(hParent);
        }
    }
    factory.ReleaseHandle(hIface);
    return factory.DestroyHandle(hIface);
}

int32_t OnEvent(void* hEvent, int32_t (*operation)(IGenTLEvent*, void*), void* pArguments) {
    if (!IsLibraryInitialised()) return NIVRA_ERR_NOT_INITIALIZED;
    IGenTLEvent* pEvent = AcquireEvent(hEvent);
    if (pEvent == nullptr) return NIVRA_ERR_INVALID_HANDLE;
    const int32_t nRet = operation(pEvent, pArguments);
    ReleaseEvent(pEvent);
    return nRet;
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
    SetSafeCErrorLogHook();
    return Answer(NIVRA_GenTL_GCInitLib());
}

NIVRA_EXPORT GC_ERROR GCCloseLib() { return Answer(NIVRA_GenTL_GCCloseLib()); }

NIVRA_EXPORT GC_ERROR GCGetInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    SetSafeCErrorLogHook();
    if (!IsLibraryInitialised()) return Answer(NIVRA_ERR_NOT_INITIALIZED);
    if (piType == nullptr || piSize == nullptr) return Answer(NIVRA_ERR_PARAMETER);
    return Answer(GetTLInfo(iInfoCmd, piType, pBuffer, piSize));
}

NIVRA_EXPORT GC_ERROR GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) {
    SetSafeCErrorLogHook();
    return MapInnerErrorToGCError(NIVRA_GenTL_GCGetLastError(IsLibraryInitialised(), piErrorCode, sErrText, piSize));
}

NIVRA_EXPORT GC_ERROR GCGetLastNIVRACCError(int32_t* piErrorCode) {
    SetSafeCErrorLogHook();
    if (piErrorCode != nullptr) *piErrorCode = GetThreadLastError();
    return 0;
}

NIVRA_EXPORT GC_ERROR GCGetPortInfo(PORT_HANDLE hPort, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                    size_t* piSize) {
    int32_t nRet = FrameStatus(hPort);
    if (nRet == 0 && (piType == nullptr || piSize == nullptr)) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->GetPortInfo(iInfoCmd, piType, pBuffer, piSize); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCGetPortURL(PORT_HANDLE hPort, char* sURL, size_t* piSize) {
    int32_t nRet = FrameStatus(hPort);
    if (nRet == 0 && piSize == nullptr) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->GetURL(sURL, piSize); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t* piNumURLs) {
    int32_t nRet = FrameStatus(hPort);
    if (nRet == 0 && piNumURLs == nullptr) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet = PortLookupStatus(hPort, OnPort(hPort, [&](IGenTLPort* p) { return p->GetNumURLs(piNumURLs); }));
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, int32_t iInfoCmd, INFO_DATATYPE* piType,
                                       void* pBuffer, size_t* piSize) {
    int32_t nRet = FrameStatus(hPort);
    if (nRet == 0 && (piType == nullptr || piSize == nullptr)) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet = PortLookupStatus(hPort, OnPort(hPort, [&](IGenTLPort* p) {
                                    return p->GetURLInfo(iURLIndex, iInfoCmd, piType, pBuffer, piSize);
                                }));
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer, size_t* piSize) {
    const int64_t nStart = GetTickCountMs();
    int32_t nRet = FrameStatus(hPort);
    // Memory that failed the check is not touched again, not even for the log line.
    const bool bSizeWritable = IsWritablePointer(piSize);
    const bool bBufferWritable = IsWritablePointer(pBuffer);
    if (nRet == 0 && (!bBufferWritable || !bSizeWritable)) nRet = NIVRA_ERR_PARAMETER;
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
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    const int64_t nStart = GetTickCountMs();
    int32_t nRet = FrameStatus(hPort);
    if (nRet == 0 && (pBuffer == nullptr || piSize == nullptr || *piSize == 0)) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->Write(iAddress, pBuffer, piSize); });
    const int64_t nCost = GetTickCountMs() - nStart;
    if (nRet != 0 && piSize != nullptr) *piSize = 0;
    if (nRet != 0 || nCost > 100) {
        const unsigned long long nSize = piSize != nullptr ? *piSize : 0;
        if (pBuffer != nullptr) {
            uint32_t nValue = 0;
            memcpy(&nValue, pBuffer, nSize < 4 && nSize > 0 ? nSize : (nSize == 0 ? 0 : 4));
            NIVRA_LOG(NIVRA_LOG_WARNING, "GenTL::GCWritePort", "",
                      "WritePort, Addr[0x%llx], Size[%llx], Cost[%lld ms], nRet[%d], value[%#x]",
                      static_cast<unsigned long long>(iAddress), nSize, static_cast<long long>(nCost), nRet, nValue);
        } else
            NIVRA_LOG(NIVRA_LOG_WARNING, "GenTL::GCWritePort", "",
                      "WritePort, Addr[0x%llx], Size[%#lx], Cost[%llx ms], nRet[%d], Write to [nil]",
                      static_cast<unsigned long long>(iAddress), static_cast<unsigned long>(nSize),
                      static_cast<unsigned long long>(nCost), nRet);
    }
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) {
    int32_t nRet = FrameStatus(hPort);
    if (nRet == 0 && (pEntries == nullptr || piNumEntries == nullptr)) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0 && !IsWritablePointer(hPort)) nRet = NIVRA_ERR_INVALID_HANDLE;
    if (nRet == 0 && (!IsWritablePointer(pEntries) || !IsWritablePointer(piNumEntries))) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->ReadStacked(pEntries, piNumEntries); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) {
    int32_t nRet = FrameStatus(hPort);
    if (nRet == 0 && (pEntries == nullptr || piNumEntries == nullptr)) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->WriteStacked(pEntries, piNumEntries); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCLoadUpgradeFile(PORT_HANDLE hPort, const char* sFilePath) {
    int32_t nRet = FrameStatus(hPort);
    if (nRet == 0 && sFilePath == nullptr) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->LoadUpgradeFile(sFilePath); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCGetUpgradeProcess(PORT_HANDLE hPort, int32_t* piProgress) {
    int32_t nRet = FrameStatus(hPort);
    if (nRet == 0 && piProgress == nullptr) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->GetUpgradeProcess(piProgress); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCSetConfigIntValue(PORT_HANDLE hPort, uint32_t iKey, int64_t iValue) {
    int32_t nRet = FrameStatus(hPort);
    if (nRet == 0) nRet = OnPort(hPort, [&](IGenTLPort* p) { return p->SetConfigIntValue(iKey, iValue); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, int32_t iEventID, EVENT_HANDLE* phEvent) {
    int32_t nRet = FrameStatus(hEventSrc);
    if (nRet == 0 && phEvent == nullptr) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet = WithHandle<IGenTLEventSrc>(hEventSrc,
                                          [&](IGenTLEventSrc* p) { return p->RegisterEvent(iEventID, phEvent); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, int32_t iEventID) {
    int32_t nRet = FrameStatus(hEventSrc);
    if (nRet == 0)
        nRet = WithHandle<IGenTLEventSrc>(hEventSrc, [&](IGenTLEventSrc* p) { return p->UnRegisterEvent(iEventID); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR TLOpen(TL_HANDLE* phSystem) {
    SetSafeCErrorLogHook();
    if (!IsLibraryInitialised()) return Answer(NIVRA_ERR_NOT_INITIALIZED);
    if (phSystem == nullptr) return Answer(NIVRA_ERR_PARAMETER);
    CHandleFactory& factory = CHandleFactory::GetInstance();
    CTransportLayer* pSystem = nullptr;
    int32_t nRet = factory.CreateHandle(&pSystem);
    if (nRet != 0) return Answer(nRet);
    CHandleObject* hSystem = pSystem;
    nRet = pSystem->Init();
    if (nRet != 0) {
        factory.DestroyHandle(hSystem);
        return Answer(nRet);
    }
    *phSystem = hSystem;
    return Answer(0);
}

NIVRA_EXPORT GC_ERROR TLClose(TL_HANDLE hSystem) {
    int32_t nRet = FrameStatus(hSystem);
    if (nRet == 0) nRet = WithHandle<CTransportLayer>(hSystem, [](CTransportLayer*) { return 0; });
    if (nRet == 0) nRet = CHandleFactory::GetInstance().DestroyHandle(hSystem);
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR TLGetInfo(TL_HANDLE hSystem, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                size_t* piSize) {
    int32_t nRet = FrameStatus(hSystem);
    if (nRet == 0 && (piType == nullptr || piSize == nullptr)) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet = WithHandle<CTransportLayer>(
            hSystem, [&](CTransportLayer*) { return GetTLInfo(iInfoCmd, piType, pBuffer, piSize); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR TLGetNumInterfaces(TL_HANDLE hSystem, uint32_t* piNumIfaces) {
    int32_t nRet = FrameStatus(hSystem);
    if (nRet == 0 && (piNumIfaces == nullptr || !IsWritablePointer(piNumIfaces))) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet =
            WithHandle<CTransportLayer>(hSystem, [&](CTransportLayer* p) { return p->GetNumInterfaces(piNumIfaces); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR TLGetInterfaceID(TL_HANDLE hSystem, uint32_t iIndex, char* sIfaceID, size_t* piSize) {
    int32_t nRet = FrameStatus(hSystem);
    if (nRet == 0 && piSize == nullptr) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet = WithHandle<CTransportLayer>(
            hSystem, [&](CTransportLayer* p) { return p->GetInterfaceID(iIndex, sIfaceID, piSize); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR TLGetInterfaceInfo(TL_HANDLE hSystem, const char* sIfaceID, int32_t iInfoCmd,
                                         INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    int32_t nRet = FrameStatus(hSystem);
    if (nRet == 0 && (sIfaceID == nullptr || piType == nullptr || piSize == nullptr)) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet = WithHandle<CTransportLayer>(hSystem, [&](CTransportLayer* p) {
            return p->GetInterfaceInfo(sIfaceID, iInfoCmd, piType, pBuffer, piSize);
        });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR TLOpenInterface(TL_HANDLE hSystem, const char* sIfaceID, IF_HANDLE* phIface) {
    return Answer(OpenInterface(hSystem, sIfaceID, phIface, 2));
}

NIVRA_EXPORT GC_ERROR TLOpenInterfaceWithAccessFlag(TL_HANDLE hSystem, const char* sIfaceID, IF_HANDLE* phIface,
                                                    uint32_t iAccess) {
    return Answer(OpenInterface(hSystem, sIfaceID, phIface, iAccess));
}

NIVRA_EXPORT GC_ERROR TLUpdateInterfaceList(TL_HANDLE hSystem, bool8_t* pbChanged, uint64_t) {
    int32_t nRet = FrameStatus(hSystem);
    if (nRet == 0)
        nRet = WithHandle<CTransportLayer>(hSystem, [&](CTransportLayer* p) {
            bool bChanged = false;
            const int32_t nUpdate = p->UpdateInterfaceList(pbChanged != nullptr ? &bChanged : nullptr);
            if (nUpdate == 0 && pbChanged != nullptr) *pbChanged = bChanged ? 1 : 0;
            return nUpdate;
        });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR IFClose(IF_HANDLE hIface) { return Answer(CloseInterface(hIface)); }

NIVRA_EXPORT GC_ERROR IFGetInfo(IF_HANDLE hIface, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                size_t* piSize) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet == 0 && (piType == nullptr || piSize == nullptr)) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet = WithHandle<CInterfaceLayer>(
            hIface, [&](CInterfaceLayer* p) { return p->GetInterfaceInfo(iInfoCmd, piType, pBuffer, piSize); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR IFGetNumDevices(IF_HANDLE hIface, uint32_t* piNumDevices) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet == 0 && piNumDevices == nullptr) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet = WithHandle<CInterfaceLayer>(hIface, [&](CInterfaceLayer* p) { return p->GetNumDevices(piNumDevices); });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet == 0 && phSystem == nullptr) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet = WithHandle<CInterfaceLayer>(hIface, [&](CInterfaceLayer* p) {
            CTransportLayer* pParent = nullptr;
            const int32_t nParent = p->GetParentTL(&pParent);
            if (nParent == 0) *phSystem = static_cast<CHandleObject*>(pParent);
            return nParent;
        });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR IFGetVersionString(IF_HANDLE hIface, char* pVersion, size_t nVersionSize, char* pDriverInfo,
                                         size_t nDriverInfoSize) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet == 0 && (pVersion == nullptr || pDriverInfo == nullptr)) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0)
        nRet = WithHandle<CInterfaceLayer>(hIface, [&](CInterfaceLayer* p) {
            return p->GetVersionString(pVersion, nVersionSize, pDriverInfo, nDriverInfoSize);
        });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t) {
    const int64_t nStart = GetTickCountMs();
    int32_t nRet = FrameStatus(hIface);
    if (nRet == 0) nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
    NIVRA_LOG(NIVRA_LOG_DEBUG, "GenTL::IFUpdateDeviceList", "",
              "UpdateDeviceList end, nRet[%d], pbChanged:[%d] time[%dms]", nRet, pbChanged != nullptr ? *pbChanged : 0,
              static_cast<int>(GetTickCountMs() - nStart));
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR IFGetDeviceID(IF_HANDLE hIface, uint32_t, char*, size_t* piSize) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet == 0 && piSize == nullptr) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0) nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, int32_t, INFO_DATATYPE* piType, void*,
                                      size_t* piSize) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet == 0 && (sDeviceID == nullptr || piType == nullptr || piSize == nullptr)) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0) nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, int32_t iOpenFlags, DEV_HANDLE* phDevice) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet == 0 && (sDeviceID == nullptr || phDevice == nullptr)) nRet = NIVRA_ERR_PARAMETER;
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
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR IFSwitchAccess(IF_HANDLE hIface, uint32_t) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet == 0) nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR IFSetRemoteDeviceIP(IF_HANDLE hIface, const char* sDeviceID, uint32_t, uint32_t) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet == 0 && sDeviceID == nullptr) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0) nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR IFSetRemoteDeviceIPConfig(IF_HANDLE hIface, const char* sDeviceID, uint32_t) {
    int32_t nRet = FrameStatus(hIface);
    if (nRet == 0 && sDeviceID == nullptr) nRet = NIVRA_ERR_PARAMETER;
    if (nRet == 0) nRet = WithHandle<CInterfaceLayer>(hIface, [](CInterfaceLayer*) { return NIVRA_ERR_NOT_SUPPORT; });
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR EventGetData(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    struct Arguments {
        void* pBuffer;
        size_t* piSize;
        uint64_t iTimeout;
    } arguments = {pBuffer, piSize, iTimeout};
    return Answer(OnEvent(
        hEvent,
        [](IGenTLEvent* p, void* a) {
            Arguments* pArgs = static_cast<Arguments*>(a);
            return p->GetData(pArgs->pBuffer, pArgs->piSize, pArgs->iTimeout);
        },
        &arguments));
}

NIVRA_EXPORT GC_ERROR EventGetInfo(EVENT_HANDLE hEvent, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                   size_t* piSize) {
    struct Arguments {
        int32_t iInfoCmd;
        INFO_DATATYPE* piType;
        void* pBuffer;
        size_t* piSize;
    } arguments = {iInfoCmd, piType, pBuffer, piSize};
    return Answer(OnEvent(
        hEvent,
        [](IGenTLEvent* p, void* a) {
            Arguments* pArgs = static_cast<Arguments*>(a);
            return p->GetInfo(pArgs->iInfoCmd, pArgs->piType, pArgs->pBuffer, pArgs->piSize);
        },
        &arguments));
}

NIVRA_EXPORT GC_ERROR EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize, int32_t iInfoCmd,
                                       INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) {
    struct Arguments {
        const void* pInBuffer;
        size_t iInSize;
        int32_t iInfoCmd;
        INFO_DATATYPE* piType;
        void* pOutBuffer;
        size_t* piOutSize;
    } arguments = {pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize};
    return Answer(OnEvent(
        hEvent,
        [](IGenTLEvent* p, void* a) {
            Arguments* pArgs = static_cast<Arguments*>(a);
            return p->GetDataInfo(pArgs->pInBuffer, pArgs->iInSize, pArgs->iInfoCmd, pArgs->piType, pArgs->pOutBuffer,
                                  pArgs->piOutSize);
        },
        &arguments));
}

NIVRA_EXPORT GC_ERROR EventFlush(EVENT_HANDLE hEvent) {
    return Answer(OnEvent(
        hEvent, [](IGenTLEvent* p, void*) { return p->Flush(); }, nullptr));
}

NIVRA_EXPORT GC_ERROR EventKill(EVENT_HANDLE hEvent) {
    return Answer(OnEvent(
        hEvent, [](IGenTLEvent* p, void*) { return p->Kill(); }, nullptr));
}

NIVRA_EXPORT GC_ERROR DevClose(DEV_HANDLE hDevice) { return Answer(LookupOnly<CDeviceLayer>(hDevice, false)); }

NIVRA_EXPORT GC_ERROR DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t, char*, size_t* piSize) {
    return Answer(LookupOnly<CDeviceLayer>(hDevice, piSize == nullptr));
}

NIVRA_EXPORT GC_ERROR DevGetInfo(DEV_HANDLE hDevice, int32_t, INFO_DATATYPE* piType, void*, size_t* piSize) {
    return Answer(LookupOnly<CDeviceLayer>(hDevice, piType == nullptr || piSize == nullptr));
}

NIVRA_EXPORT GC_ERROR DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t* piNumDataStreams) {
    return Answer(LookupOnly<CDeviceLayer>(hDevice, piNumDataStreams == nullptr));
}

NIVRA_EXPORT GC_ERROR DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface) {
    return Answer(LookupOnly<CDeviceLayer>(hDevice, phIface == nullptr));
}

NIVRA_EXPORT GC_ERROR DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice) {
    return Answer(LookupOnly<CDeviceLayer>(hDevice, phRemoteDevice == nullptr));
}

NIVRA_EXPORT GC_ERROR DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream) {
    return Answer(LookupOnly<CDeviceLayer>(hDevice, sDataStreamID == nullptr || phDataStream == nullptr));
}

NIVRA_EXPORT GC_ERROR DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t, void*, BUFFER_HANDLE* phBuffer) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, phBuffer == nullptr));
}

NIVRA_EXPORT GC_ERROR DSAnnounceBuffer(DS_HANDLE hDataStream, void* pBuffer, size_t, void*, BUFFER_HANDLE* phBuffer) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, pBuffer == nullptr || phBuffer == nullptr));
}

NIVRA_EXPORT GC_ERROR DSClose(DS_HANDLE hDataStream) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, false));
}

NIVRA_EXPORT GC_ERROR DSFlushQueue(DS_HANDLE hDataStream, int32_t) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, false));
}

NIVRA_EXPORT GC_ERROR DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void*, size_t* piNumChunks) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, hBuffer == nullptr || piNumChunks == nullptr));
}

NIVRA_EXPORT GC_ERROR DSGetBufferID(DS_HANDLE hDataStream, uint32_t, BUFFER_HANDLE* phBuffer) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, phBuffer == nullptr));
}

NIVRA_EXPORT GC_ERROR DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, int32_t, INFO_DATATYPE*, void*,
                                      size_t*) {
    int32_t nRet = FrameStatus(hDataStream);
    if (nRet == 0 && (hBuffer == nullptr || !IsWritablePointer(hDataStream) || !IsWritablePointer(hBuffer)))
        nRet = NIVRA_ERR_INVALID_HANDLE;
    if (nRet == 0) nRet = LookupOnly<CDataStreamLayer>(hDataStream, false);
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR DSGetBufferPartInfo(DS_HANDLE, BUFFER_HANDLE, uint32_t, int32_t, INFO_DATATYPE*, void*, size_t*) {
    return Answer(IsLibraryInitialised() ? NIVRA_ERR_NOT_SUPPORT : NIVRA_ERR_NOT_INITIALIZED);
}

NIVRA_EXPORT GC_ERROR DSGetInfo(DS_HANDLE hDataStream, int32_t, INFO_DATATYPE* piType, void*, size_t* piSize) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, piType == nullptr || piSize == nullptr));
}

NIVRA_EXPORT GC_ERROR DSGetNumBufferParts(DS_HANDLE, BUFFER_HANDLE, uint32_t*) {
    return Answer(IsLibraryInitialised() ? NIVRA_ERR_NOT_SUPPORT : NIVRA_ERR_NOT_INITIALIZED);
}

NIVRA_EXPORT GC_ERROR DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE* phDevice) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, phDevice == nullptr));
}

NIVRA_EXPORT GC_ERROR DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer) {
    int32_t nRet = FrameStatus(hDataStream);
    if (nRet == 0 && (hBuffer == nullptr || !IsWritablePointer(hDataStream) || !IsWritablePointer(hBuffer)))
        nRet = NIVRA_ERR_INVALID_HANDLE;
    if (nRet == 0) nRet = LookupOnly<CDataStreamLayer>(hDataStream, false);
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR DSRegisterExceptionCallback(DS_HANDLE hDataStream, void*, void*) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, false));
}

NIVRA_EXPORT GC_ERROR DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void**, void**) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, hBuffer == nullptr));
}

NIVRA_EXPORT GC_ERROR DSRevokeBufferEx(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** ppBuffer, void**) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, hBuffer == nullptr || ppBuffer == nullptr));
}

NIVRA_EXPORT GC_ERROR DSStartAcquisition(DS_HANDLE hDataStream, int32_t, uint64_t) {
    const int64_t nStart = GetTickCountMs();
    const int32_t nRet = LookupOnly<CDataStreamLayer>(hDataStream, false);
    NIVRA_LOG(NIVRA_LOG_DEBUG, "GenTL::DSStartAcquisition", "",
              "NIVRA_GenTL_DSStartAcquisition cost [%lld]ms, nRet[%d]",
              static_cast<long long>(GetTickCountMs() - nStart), nRet);
    return Answer(nRet);
}

NIVRA_EXPORT GC_ERROR DSStopAcquisition(DS_HANDLE hDataStream, int32_t) {
    return Answer(LookupOnly<CDataStreamLayer>(hDataStream, false));
}
