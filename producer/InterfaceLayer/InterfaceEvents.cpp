// The Interface module's event source: the trigger event (1002) and the interface event (1003)
// share the card's last port, so at most one of them is in use.
#include "DriverLayer/LightController/DriverProxy.h"
#include "GenTLEvent.h"
#include "InterfaceLayer/EventModule/EventInterfaceTrigger.h"
#include "InterfaceLayer/InterfaceLayer.h"
#include "Logger/NivraLog.h"
#include "TransportLayer/InterfaceInfo.h"

#include <new>

namespace {

// Creates and initialises one event object on the event port; a failure leaves none behind.
template <class Event>
int32_t CreateEventObject(Event*& pEvent, CDriverPort* pPort, const char* pIfaceID, size_t nIdSize,
                          const char* pFunction, const char* pNewFailed) {
    // pEvent refers to the caller's member, so the object is visible there even before Init. That
    // is why a failure below must put it back to null: the registration checks read a non-null
    // member as an existing event.
    pEvent = new (std::nothrow) Event(pPort, pIfaceID, nIdSize);
    int32_t nRet = NIVRA_ERR_RESOURCE;
    if (pEvent == nullptr)
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, pIfaceID, pNewFailed, nRet);
    else if ((nRet = pEvent->Init()) != 0)
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, pIfaceID, "EventTrigger Init failed, nRet[%#x]", nRet);
    if (nRet != 0) {
        delete pEvent;
        pEvent = nullptr;
    }
    return nRet;
}

}  // namespace

// Does nothing when the port is already open, which lets a repeated registration reuse it. If the
// port's Init fails, the object stays in the member, so the caller has to run CloseEventPort;
// otherwise the next call would take the failed port for an open one.
int32_t CInterfaceLayer::OpenEventPort(const char* pFunction) {
    if (m_pcEventPort != nullptr) return 0;
    m_pcEventPort = new (std::nothrow) CDriverPort();
    if (m_pcEventPort == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "new CDriverPort failed, nRet[%#x]", NIVRA_ERR_RESOURCE);
        return NIVRA_ERR_RESOURCE;
    }
    // Ports count from 0, so a card with 4 ports gives port 3 for events, while the GenCP channel
    // uses port 0.
    const int nPort = static_cast<int>(m_nCardPortCount) - 1;
    const int32_t nRet = m_pcEventPort->Init(m_pcDriver, nPort);
    if (nRet != 0)
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Init event port failed, nPort[%d], nRet[%#x]", nPort, nRet);
    return nRet;
}

// Works on a missing or half-opened port too, so error paths call it without checking. Event
// objects were built on this port and have to be dealt with first.
void CInterfaceLayer::CloseEventPort() {
    if (m_pcEventPort != nullptr) m_pcEventPort->DeInit();
    delete m_pcEventPort;
    m_pcEventPort = nullptr;
}

// Checks the state and the handle pointer, then passes the work to the method for the event id.
// *phEvent is written on success; after a failure it keeps the caller's value.
int32_t CInterfaceLayer::RegisterEvent(int32_t iEventID, EVENT_HANDLE* phEvent) {
    const char* pFunction = "CInterfaceLayer::RegisterEvent";
    if (!m_bInit) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Not initialized, m_bInit[%d], nRet[%#x]", 0,
                  NIVRA_ERR_NOT_INITIALIZED);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    if (phEvent == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Invalid parameter, phEvent is null, nRet[%#x]",
                  NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    int32_t nRet = 0;
    if (iEventID == IF_EVENT_TRIGGER)
        nRet = RegisterIFTirggerEvent(phEvent);
    else if (iEventID == IF_EVENT_DATA)
        nRet = RegisterIFEvent(phEvent);
    else
        return NIVRA_ERR_UNSUPPORTED_CALL;
    if (nRet != 0)
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Register failed, iEventID[%d], nRet[%#x]", iEventID, nRet);
    else
        NIVRA_LOG(NIVRA_LOG_DEBUG, pFunction, m_sIfaceID, "Register interface[%s] trigger event success, iEventID[%d]",
                  m_sIfaceID, iEventID);
    return nRet;
}

int32_t CInterfaceLayer::RegisterIFTirggerEvent(EVENT_HANDLE* phEvent) {
    const char* pFunction = "CInterfaceLayer::RegisterIFTirggerEvent";
    if (m_pstIfaceInfo == nullptr || m_pcDriver == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID,
                  "Not initialized, m_pstIfaceInfo or m_pcDriver is null, nRet[%#x]", NIVRA_ERR_NOT_INITIALIZED);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    CZorbLockGuard guard(&m_eventLock);
    // Tests the pointers, not the list: an interface event that was unregistered still exists and
    // holds the port, so it blocks the trigger event until ReleaseEvents runs.
    if (m_pcTriggerEvent != nullptr || m_pcInterfaceEvent != nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Interface event has been registered");
        return NIVRA_ERR_IN_USE;
    }
    int32_t nRet = OpenEventPort(pFunction);
    if (nRet == 0)
        nRet = CreateEventObject(m_pcTriggerEvent, m_pcEventPort, m_sIfaceID, sizeof m_sIfaceID, pFunction,
                                 "new CIFEventTrigger failed, nRet[%#x]");
    // The port goes as well, so a later attempt starts from nothing.
    if (nRet != 0) {
        CloseEventPort();
        return nRet;
    }
    *phEvent = static_cast<IGenTLEvent*>(m_pcTriggerEvent);
    // Membership in this list marks an event as registered; InEventList and RemoveFromEventList
    // work from it.
    AddToEventList(m_pcTriggerEvent);
    return 0;
}

int32_t CInterfaceLayer::RegisterIFEvent(EVENT_HANDLE* phEvent) {
    const char* pFunction = "CInterfaceLayer::RegisterIFEvent";
    if (m_pstIfaceInfo == nullptr || m_pcDriver == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID,
                  "Not initialized, m_pstIfaceInfo or m_pcDriver is null, nRet[%#x]", NIVRA_ERR_NOT_INITIALIZED);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    CZorbLockGuard guard(&m_eventLock);
    // Here list membership counts, not mere existence. After an unregistration the interface event
    // is off the list but its object remains, and this test lets it be registered again.
    if ((m_pcTriggerEvent != nullptr && InEventList(m_pcTriggerEvent)) ||
        (m_pcInterfaceEvent != nullptr && InEventList(m_pcInterfaceEvent))) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Interface event has been registered");
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    int32_t nRet = OpenEventPort(pFunction);
    // On a repeated registration both port and object exist already, so this step is skipped and
    // the caller receives the same handle as before.
    if (nRet == 0 && m_pcInterfaceEvent == nullptr)
        nRet = CreateEventObject(m_pcInterfaceEvent, m_pcEventPort, m_sIfaceID, sizeof m_sIfaceID, pFunction,
                                 "new CIFEvent failed, nRet[%#x]");
    if (nRet != 0) {
        delete m_pcInterfaceEvent;
        m_pcInterfaceEvent = nullptr;
        CloseEventPort();
        return nRet;
    }
    *phEvent = static_cast<IGenTLEvent*>(m_pcInterfaceEvent);
    AddToEventList(m_pcInterfaceEvent);
    return 0;
}

// The two events end differently: the trigger event gives up its object and port, while the
// interface event just leaves the list and keeps both. An unregistered trigger event reports not
// initialized.
int32_t CInterfaceLayer::UnRegisterEvent(int32_t iEventID) {
    if (!m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    CZorbLockGuard guard(&m_eventLock);
    if (iEventID == IF_EVENT_TRIGGER) {
        if (m_pcTriggerEvent == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
        // The object is deleted when its removal succeeds. Otherwise a call is still inside it,
        // and it is left allocated while the member is cleared all the same.
        if (RemoveFromEventList(m_pcTriggerEvent)) delete m_pcTriggerEvent;
        m_pcTriggerEvent = nullptr;
        CloseEventPort();
        return 0;
    }
    if (iEventID == IF_EVENT_DATA) {
        // The object and its port stay: the next registration hands out the same object.
        if (m_pcInterfaceEvent == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
        RemoveFromEventList(m_pcInterfaceEvent);
        return 0;
    }
    return NIVRA_ERR_UNSUPPORTED_CALL;
}

// First step of closing: it wakes the callers but leaves objects, list and port in place, so those
// callers can still finish inside valid objects. ReleaseEvents removes them later.
void CInterfaceLayer::ReleaseEventWaiters() {
    CZorbLockGuard guard(&m_eventLock);
    for (IGenTLEvent* pEvent :
         {static_cast<IGenTLEvent*>(m_pcTriggerEvent), static_cast<IGenTLEvent*>(m_pcInterfaceEvent)}) {
        if (pEvent == nullptr) continue;
        // Set before the wake-up, so a caller that wakes finds the flag already raised and has no
        // reason to wait again.
        pEvent->bLeaving = true;
        pEvent->WakeUsers();
    }
}

// Runs after ReleaseEventWaiters and before the card's driver is closed, since the event port was
// opened on that driver. With no event registered it just closes whatever port is there.
void CInterfaceLayer::ReleaseEvents() {
    CZorbLockGuard guard(&m_eventLock);
    // An object a call is still inside after the bounded wait is kept rather than freed under it.
    if (m_pcTriggerEvent != nullptr && RemoveFromEventList(m_pcTriggerEvent)) delete m_pcTriggerEvent;
    m_pcTriggerEvent = nullptr;
    if (m_pcInterfaceEvent != nullptr && RemoveFromEventList(m_pcInterfaceEvent)) delete m_pcInterfaceEvent;
    m_pcInterfaceEvent = nullptr;
    // Comes after both deletions because the event objects were given this port when they were
    // created.
    CloseEventPort();
}
