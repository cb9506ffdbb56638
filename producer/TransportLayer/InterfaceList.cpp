/*
 * Keeps the list of interface records in step with the cards the driver library reports, and
 * answers queries about them. UpdateInterfaceList takes the list lock and then the driver lock,
 * enumerates, matches cards to records, reads their identity over a GenCP channel, and changes the
 * list only at the end; a failure before that leaves it as it was. Records of vanished cards are
 * destroyed after both locks are released. The queries and the handle bookkeeping work under
 * m_ifListLock. A record also carries the interface open on its card, or null.
 */
#include "TransportLayer/TransportLayer.h"

#include "DriverLayer/LightController/DriverProxy.h"
#include "GenTLLibrary.h"
#include "HandleFactory/HandleFactory.h"
#include "InfoValueWriters.h"
#include "InterfaceLayer/GenCPModule/GenCPModule.h"
#include "InterfaceLayer/IFLightController/InterfaceLayerLC.h"
#include "LibLightController/LCRequestBound.h"
#include "LibLightController/LibLightController.h"
#include "Logger/NivraLog.h"
#include "Tools/InnerTool.h"
#include "Tools/ZorbSafeC.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

const int32_t NIVRA_ERR_DRIVER_VERSION = static_cast<int32_t>(0x80000009);
const int32_t NIVRA_ERR_NO_IDENTITY = static_cast<int32_t>(0x8000004B);

// Called under the driver lock, while the library's entries hold this listing's enumeration.
void CopyEntry(INNER_IF_INFO* pInfo, const LC_CARD_ENTRY* pEntry) {
    memset(pInfo->chDevicePath, 0, sizeof pInfo->chDevicePath);
    if (pEntry->pchDevicePath != nullptr)
        strncpy(pInfo->chDevicePath, pEntry->pchDevicePath, sizeof pInfo->chDevicePath - 1);
    pInfo->nDevicePortCount = pEntry->nPortCount;
    pInfo->nLocation = pEntry->nLocation;
    // The low 16 bits of the location pack bus, device and function: 0x0521 gives bus 5, device 4
    // (0xA4 & 0x1F) and function 1.
    pInfo->nPciBus = (pEntry->nLocation >> 8) & 0xFF;
    pInfo->nPciDevice = (pEntry->nLocation >> 3) & 0x1F;
    pInfo->nPciFunction = pEntry->nLocation & 0x7;
    pInfo->nDevInst = pEntry->nDevInst;
    pInfo->nDriverInfo = pEntry->nExtra;
}

// Closes an interface as IFClose does, once the calls on it ended; called without the list and
// driver locks, which its destruction takes.
void CloseInterface(CInterfaceLayerLC* pInterface) {
    CHandleFactory::GetInstance().DestroyHandle(static_cast<CHandleObject*>(pInterface));
}

}  // namespace

// Writes *pbChanged only when the list was updated and 0 is returned; on an error the caller's
// flag is untouched. pbChanged may be null.
int32_t CTransportLayer::UpdateInterfaceList(bool* pbChanged) {
    const char* pFunction = "CTransportLayer::UpdateInterfaceList";
    // Every driver request of the listing counts: one the driver did not answer tells nothing of
    // the cards, so the listing fails whole rather than take a card for gone.
    const CLCRequestBound listing;
    // Asked apart from the calls' own results, because a card that merely cannot be read is left
    // out, while an unanswered request ends the listing.
    const auto failedOnTheWay = [pFunction]() {
        const int nFailed = CLCRequestBound::FailedRequestStatus();
        if (nFailed != 0)
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "The driver did not answer, the list is kept, nRet[%d]", nFailed);
        return nFailed != 0 ? MapLibLCError(nFailed) : 0;
    };
    std::vector<INNER_IF_INFO*> removed;
    {
        // Another thread's listing holds both while it asks the driver: waited for while the
        // driver answers anyone, and no longer than this listing's time-out once it answers no one.
        const uint32_t nAllowedMs = CLCRequestBound::AllowedMs(LC_WAIT_FOREVER);
        const auto waitStart = std::chrono::steady_clock::now();
        // Left empty when there is no time limit, which makes ZORB_LockWhile block until the lock
        // is free.
        std::function<bool()> driverAnswers;
        if (nAllowedMs != LC_WAIT_FOREVER)
            driverAnswers = [nAllowedMs, waitStart] {
                return std::chrono::steady_clock::now() - waitStart < std::chrono::milliseconds(nAllowedMs) ||
                       CLCRequestBound::AnsweredWithin(nAllowedMs);
            };
        const CZorbLockWhileGuard listGuard(&m_ifListLock, driverAnswers);
        // List lock first, driver lock second. If the first was not taken, a null lock is passed
        // on, for which ZORB_LockWhile returns false, so testing driverGuard alone covers both.
        const CZorbLockWhileGuard driverGuard(listGuard.Held() ? GetDriverLock() : nullptr, driverAnswers);
        if (!driverGuard.Held()) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Another listing held the list past the time-out, nRet[%d]",
                      GC_ERR_TIMEOUT);
            return GC_ERR_TIMEOUT;
        }
        if (g_hDriverLib == nullptr) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Invalid parameter, g_hDriverLib is null, nRet[%d]",
                      GC_ERR_ABORT);
            return GC_ERR_ABORT;
        }
        const int32_t nCount = g_hDriverLib->UpdateDeviceList();
        // A listing that failed tells nothing of the cards (only "no card" is an answer): the list
        // and every interface open on it stay as they were, and the failure is returned.
        if (nCount < 0 && nCount != LIBLC_ERROR_NO_DEVICE) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Listing the cards failed, the list is kept, nRet[%d]", nCount);
            return MapLibLCError(nCount);
        }
        // Opening the first card is enough, as the version asked for is the driver's; with no card
        // there is nothing to open and the check is skipped.
        if (nCount >= 1) {
            CDriverDevice device;
            const int32_t nRet = device.Init(g_hDriverLib->GetDevice(0));
            if (nRet != 0) {
                NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Init DriverDevice failed, nRet[%#x]", nRet);
                // An open that failed on the way is no card in use: the caller hears why.
                const int32_t nFailed = failedOnTheWay();
                return nFailed != 0 ? nFailed : nRet;
            }
            const uint32_t nVersion = device.GetDriverVersion();
            device.DeInit();
            // A version the driver never told is no version to refuse.
            if (const int32_t nFailed = failedOnTheWay()) return nFailed;
            // The top byte is the major number and the next one the minor: 0x01000203 is 1.0 and
            // passes, 0x01010000 is 1.1 and is refused.
            const int nMajor = static_cast<int>(nVersion >> 24);
            const int nMinor = static_cast<int>((nVersion >> 16) & 0xFF);
            if (nMajor != 1 || nMinor != 0) {
                NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "",
                          "Driver Version [%d.%d] not supported, Driver Version should be equal[%d.%d.x.x]", nMajor,
                          nMinor, 1, 0);
                return NIVRA_ERR_DRIVER_VERSION;
            }
        }
        // The new list is made beside the old one, each kept record refreshed in a copy, and takes
        // the old one's place only when every card was heard.
        const int nEntries = nCount > 0 ? nCount : 0;
        // LIBLC_ERROR_NO_DEVICE is negative and became nEntries 0, so with no card left each
        // record falls through to removed. An entry still false after the first loop belongs to a
        // card without a record.
        std::vector<bool> matched(static_cast<size_t>(nEntries), false);
        // Pairs a record with its refreshed copy, so that the record keeps its address and an
        // abandoned listing has nothing to undo.
        std::vector<std::pair<INNER_IF_INFO*, INNER_IF_INFO>> kept;
        std::vector<INNER_IF_INFO*> added;
        bool bChanged = false;
        for (INNER_IF_INFO* pInfo : m_ifList) {
            int nFound = -1;
            for (int i = 0; i < nEntries && nFound < 0; ++i) {
                const LC_CARD_ENTRY* pEntry = g_hDriverLib->GetDevice(i);
                // Both values must agree: a card that reports another location loses its old
                // record and is added afresh.
                if (pEntry != nullptr && pEntry->nDevInst == pInfo->nDevInst && pEntry->nLocation == pInfo->nLocation)
                    nFound = i;
            }
            if (nFound >= 0) {
                matched[static_cast<size_t>(nFound)] = true;
                INNER_IF_INFO refreshed = *pInfo;
                if (UpdateIFInfo(&refreshed, g_hDriverLib->GetDevice(nFound), &bChanged) == 0) {
                    kept.emplace_back(pInfo, refreshed);
                    continue;
                }
            }
            // Reached for a card that is gone and for one that is listed but could not be
            // refreshed. The latter stays marked as matched, so this listing does not add it
            // again; a later one finds it without a record and treats it as new.
            removed.push_back(pInfo);
            bChanged = true;
        }
        for (int i = 0; i < nEntries; ++i) {
            if (matched[static_cast<size_t>(i)]) continue;
            INNER_IF_INFO* pNew = nullptr;
            if (AddNewIFInfoToList(g_hDriverLib->GetDevice(i), &pNew) == 0) {
                added.push_back(pNew);
                bChanged = true;
            } else
                NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "AddNewIFInfoToList failed, nNewIFIndex[%d]", i);
        }
        // Last point of return before the list changes. Only the new records are freed: those in
        // removed are still in m_ifList, and the refreshed copies are plain values.
        if (const int32_t nFailed = failedOnTheWay()) {
            for (INNER_IF_INFO* pNew : added) delete pNew;
            return nFailed;
        }
        for (INNER_IF_INFO* pInfo : removed) {
            NIVRA_LOG(NIVRA_LOG_WARNING, pFunction, "", "Interface[%s] is not in old list, delete interface info",
                      pInfo->chInterfaceID);
            m_ifList.remove(pInfo);
        }
        // Writing the copy back cannot lose a handle set meanwhile: the list lock has been held
        // since the copy was made, and SetInterfaceHandle and ClearInterfaceHandle change
        // pOpenInterface under it.
        for (const auto& record : kept) *record.first = record.second;
        m_ifList.insert(m_ifList.end(), added.begin(), added.end());
        // Ordered by location, so the index GetInterfaceID takes and the number in the display
        // name follow the cards' places, not their order of arrival.
        m_ifList.sort([](const INNER_IF_INFO* a, const INNER_IF_INFO* b) { return a->nLocation < b->nLocation; });
        // Numbers run on across models and are given afresh by each successful listing: cards A, A
        // and B read A-1, A-2 and B-3, and when the first goes the others become A-1 and B-2.
        int k = 1;
        for (INNER_IF_INFO* pInfo : m_ifList) {
            const int nText = ZORB_SPRINTF_S(pInfo->chDisplayName, sizeof pInfo->chDisplayName, "%s%s%d",
                                             pInfo->chModelName, "-", k++);
            if (nText < 0) ZORB_REPORT_SAFEC("ZORB_SPRINTF_S", nText);
        }
        if (pbChanged != nullptr) *pbChanged = bChanged;
        NIVRA_LOG(NIVRA_LOG_DEBUG, pFunction, "", "Interface list size[%d]", static_cast<int>(m_ifList.size()));
    }
    // Interfaces of vanished cards close after the locks are released: a call running on such an
    // interface may be waiting for the list lock, and the close waits for that call.
    for (INNER_IF_INFO* pInfo : removed) FreeIFInfo(pInfo);
    return 0;
}

// Makes and fills a record but leaves m_ifList alone: the caller owns *ppInfo and links it in once
// the whole listing has succeeded. On failure the record is deleted and *ppInfo is not written.
int32_t CTransportLayer::AddNewIFInfoToList(LC_CARD_ENTRY* pEntry, INNER_IF_INFO** ppInfo) {
    INNER_IF_INFO* pInfo = new (std::nothrow) INNER_IF_INFO{};
    if (pInfo == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::AddNewIFInfoToList", "", "new INNER_IF_INFO failed, nRet[%#x]",
                  NIVRA_ERR_RESOURCE);
        return NIVRA_ERR_RESOURCE;
    }
    // Must come first: UpdatePortConfig checks the location in the record, and the new channel
    // opens the card from the record's own copy of path and location.
    CopyEntry(pInfo, pEntry);
    UpdatePortConfig(pInfo, pEntry);
    const int32_t nRet = ReadIFInfoThroughNewChannel(pInfo, nullptr);
    if (nRet != 0) {
        delete pInfo;
        return nRet;
    }
    *ppInfo = pInfo;
    return 0;
}

// Opens the card, its port 0 and a GenCP channel just for this reading and closes them in reverse
// order. Device and port are de-initialised only if their Init succeeded, and the first failing
// stage decides the return value.
int32_t CTransportLayer::ReadIFInfoThroughNewChannel(INNER_IF_INFO* pInfo, bool* pbChanged) {
    const char* pFunction = "CTransportLayer::ReadIFInfoThroughNewChannel";
    CDriverDevice device;
    LC_CARD_ENTRY card = CardEntryOf(pInfo);
    int32_t nRet = device.Init(&card);
    if (nRet != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Init DriverDevice failed, nRet[%#x]", nRet);
        return nRet;
    }
    CDriverPort port;
    nRet = port.Init(&device, 0);
    if (nRet != 0)
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Init Port 0 failed, nRet[%#x]", nRet);
    else {
        {
            // The inner scope destroys gencp before port.DeInit, since the channel was set up on
            // that port.
            CGenCPModule gencp;
            nRet = gencp.Init(&port);
            if (nRet != 0)
                NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Init GenCP channel failed, nRet[%#x]", nRet);
            else {
                nRet = ReadIFInfo(&gencp, pInfo, pbChanged);
                if (nRet != 0) NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Read interface info failed, nRet[%#x]", nRet);
            }
        }
        port.DeInit();
    }
    device.DeInit();
    return nRet;
}

int32_t CTransportLayer::UpdatePortConfig(INNER_IF_INFO* pInfo, LC_CARD_ENTRY* pEntry) {
    if (pInfo == nullptr || pEntry == nullptr || pInfo->nLocation == 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::UpdatePortConfig", "", "Invalid parameter, nRet[%#x]",
                  NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    pInfo->nPortCount = 0;
    // Ports beyond IF_INFO_MAX_PORTS are left out, which keeps the writes within nPortIds.
    for (LC_PORT_ENTRY* pPort = pEntry->pPortList; pPort != nullptr && pInfo->nPortCount < IF_INFO_MAX_PORTS;
         pPort = pPort->pNext)
        pInfo->nPortIds[pInfo->nPortCount++] = pPort->nPortIndex;
    return 0;
}

int32_t CTransportLayer::UpdateIFInfo(INNER_IF_INFO* pInfo, LC_CARD_ENTRY* pEntry, bool* pbChanged) {
    if (pInfo == nullptr || pEntry == nullptr || pbChanged == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::UpdateIFInfo", "",
                  "Invalid parameter, pstIFInfo or pDevice or pbChanced is null, nRet[%#x]", NIVRA_ERR_PARAMETER);
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::UpdateIFInfo", "", "Read interface info failed, nRet[%#x]",
                  NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    CopyEntry(pInfo, pEntry);
    int32_t nRet = 0;
    CInterfaceLayerLC* pOpen = pInfo->pOpenInterface;
    // An open interface already has a channel to the card, so that one is used, under its GenCP
    // lock; otherwise a channel is opened for the reading.
    if (pOpen != nullptr && pOpen->GetGenCPModule() != nullptr) {
        CZorbLockGuard genCPGuard(pOpen->GetGenCPLock());
        nRet = ReadIFInfo(pOpen->GetGenCPModule(), pInfo, pbChanged);
    } else
        nRet = ReadIFInfoThroughNewChannel(pInfo, pbChanged);
    if (nRet != 0)
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::UpdateIFInfo", "", "Read interface info failed, nRet[%#x]", nRet);
    return nRet;
}

int32_t CTransportLayer::ReadIFInfo(CGenCPModule* pGenCP, INNER_IF_INFO* pInfo, bool* pbChanged) {
    if (pGenCP == nullptr || pInfo == nullptr) return NIVRA_ERR_PARAMETER;
    CZorbLockGuard identityGuard(&m_identityLock);
    const char* pFunction = "CTransportLayer::ReadIFInfo";
    char model[IF_INFO_TEXT_SIZE + 1] = {};
    char serial[IF_INFO_TEXT_SIZE + 1] = {};
    char manufacturer[IF_INFO_TEXT_SIZE + 1] = {};
    char version[IF_INFO_TEXT_SIZE + 1] = {};
    char user[IF_INFO_TEXT_SIZE + 1] = {};
    struct {
        uint32_t nAddress;
        char* pText;
        bool bRequired;
    } texts[] = {{0x44, model, true},
                 {0x144, serial, true},
                 {0x4, manufacturer, false},
                 {0xC4, version, false},
                 {0x184, user, false}};
    for (auto& text : texts) {
        const int32_t nRet = pGenCP->ReadMemory(text.nAddress, text.pText, IF_INFO_TEXT_SIZE);
        if (nRet == 0) continue;
        // A failed read may have left part of a text, so it is cleared: a missing manufacturer,
        // version or user name counts as empty, while a missing model or serial ends the reading.
        text.pText[0] = '\0';
        NIVRA_LOG(text.bRequired ? NIVRA_LOG_ERROR : NIVRA_LOG_WARNING, pFunction, "",
                  "Read memory failed, address[0x%x], nRet[%#x]", text.nAddress, nRet);
        if (text.bRequired) return nRet;
    }
    // Texts that fill all 64 bytes keep 63 characters, so every field stays terminated.
    for (auto& text : texts) text.pText[IF_INFO_TEXT_SIZE - 1] = '\0';
    // Model and serial make up the interface id, so a card lacking either has no identity to list.
    if (model[0] == '\0' || serial[0] == '\0') return NIVRA_ERR_NO_IDENTITY;
    // A fresh record holds empty texts and the two read here are not empty, so its fields and id
    // are filled on this path. For a known card, manufacturer and version are taken over only
    // along with a changed model or serial.
    if (strcmp(model, pInfo->chModelName) != 0 || strcmp(serial, pInfo->chSerialNumber) != 0) {
        strcpy(pInfo->chModelName, model);
        strcpy(pInfo->chSerialNumber, serial);
        strcpy(pInfo->chManufacturerName, manufacturer);
        strcpy(pInfo->chDeviceVersion, version);
        // Model M1 and serial S9 at location 0x521 give M1-S9-521. At worst 63 + 1 + 63 + 1 + 8
        // characters and the terminator make 137 bytes, within the 144 of IF_INFO_ID_SIZE.
        const int nText = ZORB_SPRINTF_S(pInfo->chInterfaceID, sizeof pInfo->chInterfaceID, "%s%s%s%s%x", model, "-",
                                         serial, "-", pInfo->nLocation);
        if (nText < 0) ZORB_REPORT_SAFEC("ZORB_SPRINTF_S", nText);
        if (pbChanged != nullptr) *pbChanged = true;
    }
    // The user name is not part of the id, so renaming a card reports a change but leaves its id
    // as it was.
    if (strcmp(user, pInfo->chUserDefinedName) != 0) {
        strcpy(pInfo->chUserDefinedName, user);
        if (pbChanged != nullptr) *pbChanged = true;
    }
    char clock[32] = {};
    GetSysTime(clock, sizeof clock);
    // The whole zero-filled buffer is sent, and the result is not looked at: a refused write does
    // not fail the reading.
    pGenCP->WriteMemory(0x50100, clock, sizeof clock);
    return 0;
}

// The record must have left m_ifList already, as UpdateInterfaceList and ClearIFInfoList see to.
// The interface is detached under the lock but closed without it, because its destruction takes
// the list lock and waits for running calls that may want it too.
void CTransportLayer::FreeIFInfo(INNER_IF_INFO* pInfo) {
    CInterfaceLayerLC* pOpen = nullptr;
    {
        CZorbLockGuard guard(&m_ifListLock);
        pOpen = pInfo->pOpenInterface;
        pInfo->pOpenInterface = nullptr;
    }
    if (pOpen != nullptr) CloseInterface(pOpen);
    delete pInfo;
}

void CTransportLayer::ClearIFInfoList() {
    std::list<INNER_IF_INFO*> records;
    {
        CZorbLockGuard guard(&m_ifListLock);
        // Swapped out in one step, so others see an empty list at once and the records are freed
        // without the lock held.
        records.swap(m_ifList);
    }
    for (INNER_IF_INFO* pInfo : records) FreeIFInfo(pInfo);
}

int32_t CTransportLayer::GetNumInterfaces(uint32_t* piNumIfaces) {
    if (piNumIfaces == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::GetNumInterfaces", "",
                  "Invalid parameter, piNumIfaces is null, nRet[%#x]", NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    CZorbLockGuard guard(&m_ifListLock);
    *piNumIfaces = static_cast<uint32_t>(m_ifList.size());
    return 0;
}

// A null sIfaceID asks for the size alone. A buffer too small also gets the needed size back in
// *piSize, and nothing is copied.
int32_t CTransportLayer::GetInterfaceID(uint32_t iIndex, char* sIfaceID, size_t* piSize) {
    const char* pFunction = "CTransportLayer::GetInterfaceID";
    if (piSize == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Invalid parameter, piSize is null, nRet[%#x]", NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    CZorbLockGuard guard(&m_ifListLock);
    if (iIndex >= m_ifList.size()) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Invalid index, iIndex[%d], InterfaceCount[%d], nRet[%d]",
                  static_cast<int>(iIndex), static_cast<int>(m_ifList.size()), GC_ERR_INVALID_INDEX);
        return GC_ERR_INVALID_INDEX;
    }
    // The index is good only until the next listing, which may insert, drop or reorder records.
    const INNER_IF_INFO* pInfo = *std::next(m_ifList.begin(), iIndex);
    const size_t nNeed = strlen(pInfo->chInterfaceID) + 1;
    if (sIfaceID == nullptr) {
        *piSize = nNeed;
        return 0;
    }
    if (*piSize < nNeed) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Buffer is too small, bufferSize[%d], needSize[%d], nRet[%#x]",
                  static_cast<int>(*piSize), static_cast<int>(nNeed), NIVRA_ERR_BUFFER_TOO_SMALL);
        *piSize = nNeed;
        return NIVRA_ERR_BUFFER_TOO_SMALL;
    }
    memcpy(sIfaceID, pInfo->chInterfaceID, nNeed);
    *piSize = nNeed;
    return 0;
}

int32_t CTransportLayer::GetInterfaceInfo(const char* sIfaceID, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                          size_t* piSize) {
    const char* pFunction = "CTransportLayer::GetInterfaceInfo";
    if (sIfaceID == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Invalid parameter, sIfaceID is null, nRet[%#x]",
                  NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    // Held until the value is handed over, because pInfo is valid only while no listing can
    // rewrite or remove the record.
    CZorbLockGuard guard(&m_ifListLock);
    const INNER_IF_INFO* pInfo = FindIFInfo(sIfaceID);
    if (pInfo == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Get interface info failed, sIfaceID[%s], nRet[%d]", sIfaceID,
                  GC_ERR_INVALID_ID);
        return GC_ERR_INVALID_ID;
    }
    switch (iInfoCmd) {
    case 0: return SetStringValue(piType, pBuffer, piSize, pInfo->chInterfaceID);
    case 1: return SetStringValue(piType, pBuffer, piSize, pInfo->chDisplayName);
    case 2: return SetStringValue(piType, pBuffer, piSize, "LC");
    case 1001: return SetStringValue(piType, pBuffer, piSize, pInfo->chSerialNumber);
    case 1002: return SetInt32Value(piType, pBuffer, piSize, static_cast<int32_t>(pInfo->nPciBus));
    case 1003: return SetInt32Value(piType, pBuffer, piSize, static_cast<int32_t>(pInfo->nPciDevice));
    case 1004: return SetInt32Value(piType, pBuffer, piSize, static_cast<int32_t>(pInfo->nPciFunction));
    case 1005: return SetStringValue(piType, pBuffer, piSize, pInfo->chModelName);
    case 1006: return SetStringValue(piType, pBuffer, piSize, pInfo->chDeviceVersion);
    case 1007: return SetStringValue(piType, pBuffer, piSize, pInfo->chManufacturerName);
    case 1008: return SetStringValue(piType, pBuffer, piSize, pInfo->chUserDefinedName);
    case 1009: return SetInt32Value(piType, pBuffer, piSize, static_cast<int32_t>(pInfo->nDriverInfo));
    default: return NIVRA_ERR_INFO_CMD;
    }
}

int32_t CTransportLayer::SetInterfaceHandle(const char* sIfaceID, CInterfaceLayerLC* pInterface) {
    if (sIfaceID == nullptr) return NIVRA_ERR_PARAMETER;
    CZorbLockGuard guard(&m_ifListLock);
    INNER_IF_INFO* pInfo = FindIFInfo(sIfaceID);
    if (pInfo == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::SetInterfaceHandle", "",
                  "Get interface info failed, sIfaceID[%s], nRet[%d]", sIfaceID, GC_ERR_INVALID_ID);
        return GC_ERR_INVALID_ID;
    }
    // A record holds one open interface at a time; a second is refused and the first stays
    // registered.
    if (pInfo->pOpenInterface != nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::SetInterfaceHandle", "",
                  "Interface's handle is not null, sIfaceID[%s]", sIfaceID);
        return NIVRA_ERR_IN_USE;
    }
    pInfo->pOpenInterface = pInterface;
    return 0;
}

// Looks the interface up by pointer. One whose record FreeIFInfo has already detached is no longer
// found, so the call then returns NIVRA_ERR_PARAMETER.
int32_t CTransportLayer::ClearInterfaceHandle(CInterfaceLayerLC* pInterface) {
    CZorbLockGuard guard(&m_ifListLock);
    for (INNER_IF_INFO* pInfo : m_ifList) {
        if (pInfo->pOpenInterface != pInterface) continue;
        pInfo->pOpenInterface = nullptr;
        return 0;
    }
    return NIVRA_ERR_PARAMETER;
}

// The caller must hold m_ifListLock and use the result only while holding it, since a listing may
// delete the record afterwards. Null when no id matches.
INNER_IF_INFO* CTransportLayer::FindIFInfo(const char* sIfaceID) {
    for (INNER_IF_INFO* pInfo : m_ifList)
        if (strcmp(pInfo->chInterfaceID, sIfaceID) == 0) return pInfo;
    return nullptr;
}
