/*
 * Opens one light-controller card as an interface and carries register reads and writes to it.
 * Init finds the card in the parent's list, builds driver device, port 0 and GenCP channel on top
 * of each other, checks that the expected card answers, then fetches the XML description. Reads
 * inside the description's address range are served from the cached file and other reads go over
 * the channel, while writes go either to a driver trigger register or over the channel. Register
 * traffic from Read and Write shares one GenCP lock. DeInit takes everything down in reverse
 * dependency order and also cleans up after a failed Init.
 */
#include "InterfaceLayer/IFLightController/InterfaceLayerLC.h"

#include "DriverLayer/LightController/DriverProxy.h"
#include "InterfaceLayer/GenCPModule/GenCPModule.h"
#include "Logger/NivraLog.h"
#include "Tools/CacheXmlToFile.h"
#include "TransportLayer/TransportLayer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

namespace {

const int32_t NIVRA_ERR_SIZE_BELOW_4 = static_cast<int32_t>(0x80000025);
// Both ends are inclusive, which gives 17 word addresses: 0x50130 maps to bit 0 and 0x50170, 0x40
// bytes further, to bit 16.
const uint64_t TRIGGER_FIRST = 0x50130;
const uint64_t TRIGGER_LAST = 0x50170;
const uint32_t TRIGGER_DRIVER_REGISTER = 0x350000;

}  // namespace

// Whoever closes the interface, its System forgets it here, under the list lock and before the
// channel goes, whatever state the System handle is in: a listing must never reach a freed
// interface. The System is still alive: until this point it keeps the interface on record, and
// its own close waits for this destruction.
CInterfaceLayerLC::~CInterfaceLayerLC() {
    if (m_pParent != nullptr) m_pParent->ClearInterfaceHandle(this);
    // Inside a destructor this resolves to this class's own DeInit. After an explicit close it
    // finds the pointers already null and has nothing left to delete.
    DeInit();
}

// From the list lookup on, the steps form one else-if chain sharing nRet, so the first failure
// skips the rest and reaches the common exit below. There DeInit frees whatever was built so far,
// which is why the steps may return with members half set up. m_bInit is set last, since
// RegisterEvent and UnRegisterEvent take it as proof of a complete opening.
int32_t CInterfaceLayerLC::Init(CTransportLayer* pParent, const char* sIfaceID, uint32_t nAccess) {
    const char* pFunction = "CInterfaceLayerLC::Init";
    if (pParent == nullptr || sIfaceID == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, "", "Invalid parameter, hParentTL or sIfaceID is null, nRet[%#x]",
                  NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    int32_t nRet = 0;
    ZORB_LOCK* pListLock = nullptr;
    // Given back on every way out, an exception's included.
    std::optional<CZorbLockGuard> listGuard;
    if (m_bInit) {
        nRet = NIVRA_ERR_IN_USE;
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Instance has been initialized, m_bInit[%d], nRet[%#x]", 1,
                  nRet);
    } else {
        m_pParent = pParent;
        pListLock = pParent->GetIFListLock();
        // Held from the lookup to the end of the opening, card traffic included, so anyone else
        // needing the list lock waits that long.
        listGuard.emplace(pListLock);
        strncpy(m_sIfaceID, sIfaceID, sizeof m_sIfaceID - 1);
        // The lookup uses the stored copy, so an id too long for the buffer is searched for in its
        // shortened form.
        m_pstIfaceInfo = pParent->FindIFInfo(m_sIfaceID);
        if (m_pstIfaceInfo == nullptr) {
            nRet = GC_ERR_INVALID_ID;
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Cannot find interface info, sIfaceID[%s], nRet[%#x]",
                      m_sIfaceID, nRet);
        } else if (nAccess < 1 || nAccess > 3) {
            nRet = NIVRA_ERR_ACCESS_DENIED;
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Access denied, nAccess[%d], nRet[%#x]",
                      static_cast<int>(nAccess), nRet);
        } else if ((nRet = OpenGenCPChannel(nAccess)) != 0)
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "OpenGenCPChannel failed, iAccess[%d], nRet[%#x]",
                      static_cast<int>(nAccess), nRet);
        else if ((nRet = CheckCardIdentity()) != 0)
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "CheckCardIdentity failed, nRet[%#x]", nRet);
        else {
            // Write checks this value on each call: 1 opens the card for reading, while 2 and 3
            // also permit writes and triggers.
            m_nAccess = nAccess;
            {
                CZorbLockGuard xmlGuard(&m_xmlLock);
                nRet = GetPortXMLInfo();
            }
            if (nRet != 0)
                NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "GetPortXMLInfo failed, nRet[%#x]", nRet);
            else if ((nRet = CacheInterfaceXmlFile()) != 0)
                NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "CacheInterfaceXmlFile failed, nRet[%#x]", nRet);
            else {
                uint32_t nCount = 0, nMax = 0;
                bool bAllowed = true;
                // An opening is refused here when the card answers and says no. If the query
                // itself fails, the interface still opens, because the process count is then
                // unknown rather than exceeded.
                if (m_pcGenCpChannel->GetProcessInfo(&nCount, &nMax, &bAllowed) == 0 && !bAllowed) {
                    nRet = NIVRA_ERR_ACCESS_DENIED;
                    NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID,
                              "Open interface[%s] fail, the number of processes that have opened this interface "
                              "is[%d], maximum number of "
                              "processes support is[%d], nRet[%#x]",
                              m_sIfaceID, static_cast<int>(nCount), static_cast<int>(nMax), nRet);
                }
            }
        }
    }
    if (nRet == 0) {
        m_bInit = true;
        NIVRA_LOG(NIVRA_LOG_INFO, pFunction, m_sIfaceID, "Open interface success, iAccess[%d]",
                  static_cast<int>(nAccess));
        return 0;
    }
    if (pListLock != nullptr) {
        // The System forgets this handle before the teardown: its list refresh reads the card's
        // identity through the GenCP module of an interface it has on record.
        if (m_pstIfaceInfo != nullptr && m_pstIfaceInfo->pOpenInterface == this)
            m_pstIfaceInfo->pOpenInterface = nullptr;
        // Released by hand because DeInit may wait for event users and the driver, and the list
        // should not stay locked meanwhile.
        listGuard.reset();
    }
    NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Open interface failed, iAccess[%d], nRet[%#x]",
              static_cast<int>(nAccess), nRet);
    DeInit();
    return nRet;
}

// Builds the chain driver device, port 0, GenCP channel, then the lock that guards it. The access
// mode is not used here; Init and Write enforce it. A device or port that fails to initialise is
// deleted on the spot, whereas a failed channel stays in its member for Init's DeInit to free,
// along with the port and device under it.
int32_t CInterfaceLayerLC::OpenGenCPChannel(uint32_t) {
    const char* pFunction = "CInterfaceLayerLC::OpenGenCPChannel";
    if (m_pstIfaceInfo == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Not initialized, m_pstIfaceInfo is null, nRet[%#x]",
                  NIVRA_ERR_NOT_INITIALIZED);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    int32_t nRet = 0;
    // The device is shared with the event port and the trigger writes, so an existing one is kept
    // instead of opening the card twice.
    if (m_pcDriver == nullptr) {
        m_pcDriver = new (std::nothrow) CDriverDevice();
        if (m_pcDriver == nullptr) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "new DriverDevice failed, nRet[%#x]", NIVRA_ERR_RESOURCE);
            return NIVRA_ERR_RESOURCE;
        }
        LC_CARD_ENTRY card = CardEntryOf(m_pstIfaceInfo);
        // Remembered for OpenEventPort, which derives the event port's number from it.
        m_nCardPortCount = card.nPortCount;
        nRet = m_pcDriver->Init(&card);
        if (nRet != 0) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Init DriverDevice failed, nRet[%#x]", nRet);
            delete m_pcDriver;
            m_pcDriver = nullptr;
            return nRet;
        }
    }
    m_pcGenCpPort = new (std::nothrow) CDriverPort();
    if (m_pcGenCpPort == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "new CDriverPort failed, nRet[%#x]", NIVRA_ERR_RESOURCE);
        return NIVRA_ERR_RESOURCE;
    }
    nRet = m_pcGenCpPort->Init(m_pcDriver, 0);
    if (nRet != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Init GenCP port failed, nRet[%#x]", nRet);
        delete m_pcGenCpPort;
        m_pcGenCpPort = nullptr;
        return nRet;
    }
    m_pcGenCpChannel = new (std::nothrow) CGenCPModule(m_sIfaceID);
    if (m_pcGenCpChannel == nullptr) return NIVRA_ERR_RESOURCE;
    nRet = m_pcGenCpChannel->Init(m_pcGenCpPort);
    if (nRet != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Init GenCP Channel failed, nRet[%#x]", nRet);
        return nRet;
    }
    // Read and Write lock through this pointer without testing it, so the opening must not succeed
    // without it.
    if (m_pGenCPLock == nullptr) {
        m_pGenCPLock = new (std::nothrow) ZORB_LOCK;
        if (m_pGenCPLock == nullptr) return NIVRA_ERR_RESOURCE;
        ZORB_InitLock(m_pGenCPLock);
    }
    return 0;
}

// Compares the model name read at 0x44 and the serial number read at 0x144 with the texts in the
// list entry; one difference is enough to refuse. It uses the list entry and the channel
// unchecked, so it must run after OpenGenCPChannel has succeeded.
int32_t CInterfaceLayerLC::CheckCardIdentity() {
    const struct {
        uint32_t nAddress;
        const char* pListed;
    } texts[] = {{0x44, m_pstIfaceInfo->chModelName}, {0x144, m_pstIfaceInfo->chSerialNumber}};
    for (const auto& text : texts) {
        char value[IF_INFO_TEXT_SIZE] = {};
        const int32_t nRet = m_pcGenCpChannel->ReadMemory(text.nAddress, value, IF_INFO_TEXT_SIZE);
        // Without the forced terminator, a card that fills the whole field would send strcmp past
        // the end of the buffer.
        if (nRet != 0) return nRet;
        // Kept as the list keeps it: 63 characters at most.
        value[IF_INFO_TEXT_SIZE - 1] = '\0';
        if (strcmp(value, text.pListed) != 0) {
            NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayerLC::CheckCardIdentity", m_sIfaceID,
                      "Another card answers at the interface's path, address[0x%x], value[%s], nRet[%d]", text.nAddress,
                      value, GC_ERR_INVALID_ID);
            return GC_ERR_INVALID_ID;
        }
    }
    return 0;
}

int32_t CInterfaceLayerLC::DeInit() {
    NIVRA_LOG(NIVRA_LOG_INFO, "CInterfaceLayerLC::DeInit", m_sIfaceID, "Close interface");
    // Callers waiting for events are let go before anything waits for the driver.
    ReleaseEventWaiters();
    ReleaseUpgrade();
    // The GenCP channel closes before its port, then the events with theirs, the card last.
    delete m_pcGenCpChannel;
    m_pcGenCpChannel = nullptr;
    if (m_pcGenCpPort != nullptr) m_pcGenCpPort->DeInit();
    delete m_pcGenCpPort;
    m_pcGenCpPort = nullptr;
    if (m_pGenCPLock != nullptr) {
        ZORB_DestroyLock(m_pGenCPLock);
        delete m_pGenCPLock;
        m_pGenCPLock = nullptr;
    }
    ReleaseEvents();
    if (m_pcDriver != nullptr) m_pcDriver->DeInit();
    delete m_pcDriver;
    m_pcDriver = nullptr;
    return 0;
}

// Serves a request either wholly from the cached XML or wholly from the card. *piSize is the exact
// length wanted and is not changed, so a result of 0 means the full length.
int32_t CInterfaceLayerLC::Read(uint64_t iAddress, void* pBuffer, size_t* piSize) {
    const char* pFunction = "CInterfaceLayerLC::Read";
    if (pBuffer == nullptr || piSize == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Invalid parameter, pBuffer or piSize is null, nRet[%#x]",
                  NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    if (m_bUpgrading) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Device is upgrading, nRet[%#x]", NIVRA_ERR_ACCESS_DENIED);
        return NIVRA_ERR_ACCESS_DENIED;
    }
    if (m_pcGenCpChannel == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Not initialized, m_pcGenCpChannel is null, nRet[%#x]",
                  NIVRA_ERR_NOT_INITIALIZED);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    // Stays held until the return, also during a register read. The lock order is therefore
    // m_xmlLock first, then the GenCP lock; code taking both the other way round could deadlock.
    CZorbLockGuard xmlGuard(&m_xmlLock);
    const uint64_t nStart = m_manifest.nRegisterAddress;
    const uint64_t nEnd = nStart + m_manifest.nFileSize;
    // Tests that the whole request lies in the file without adding address and size, which could
    // overflow. With a start of 0x1000 and a size of 0x200, 0x10 bytes at 0x11F0 fit exactly,
    // while 0x11 bytes go to the card instead. For an address beyond the end the subtraction wraps
    // to a huge value, and the last condition rejects it.
    if (m_manifest.nFileSize != 0 && iAddress >= nStart && *piSize <= nEnd - iAddress && iAddress <= nEnd) {
        int32_t nRet = 0;
        // The file is fetched again when the cache does not hold it; a failure goes to the caller
        // instead of falling back to a register read.
        if (m_pXmlCache == nullptr || !m_pXmlCache->IsXmlCached()) nRet = CacheInterfaceXmlFile();
        uint32_t nBufferSize = 0;
        const void* pXml = nRet == 0 && m_pXmlCache != nullptr ? m_pXmlCache->GetBuffer(&nBufferSize) : nullptr;
        if (nRet == 0 && pXml == nullptr) nRet = NIVRA_ERR_NOT_INITIALIZED;
        if (nRet == 0) memcpy(pBuffer, static_cast<const uint8_t*>(pXml) + (iAddress - nStart), *piSize);
        return nRet;
    }
    // The minimum applies to register reads; the XML branch above has already returned and accepts
    // shorter pieces.
    if (*piSize < 4) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Invalid parameter, *piSize is less than 4, nRet[%#x]",
                  NIVRA_ERR_SIZE_BELOW_4);
        return NIVRA_ERR_SIZE_BELOW_4;
    }
    CZorbLockGuard genCPGuard(m_pGenCPLock);
    return m_pcGenCpChannel->ReadMemory(iAddress, pBuffer, static_cast<int64_t>(*piSize));
}

int32_t CInterfaceLayerLC::Write(uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    const char* pFunction = "CInterfaceLayerLC::Write";
    if (piSize == nullptr || pBuffer == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Invalid parameter, piSize or pBuffer is null, nRet[%#x]",
                  NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    if (m_bUpgrading || (m_nAccess != 2 && m_nAccess != 3)) return NIVRA_ERR_ACCESS_DENIED;
    if (m_pcGenCpChannel == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    // WriteMemory takes a signed 32-bit length, so a larger size would be cut or turn negative in
    // the cast below.
    if (*piSize > static_cast<size_t>(INT32_MAX)) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Invalid parameter, *piSize[%llu] too large, nRet[%#x]",
                  static_cast<unsigned long long>(*piSize), NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    int32_t nRet = 0;
    if (iAddress >= TRIGGER_FIRST && iAddress <= TRIGGER_LAST) {
        // Trigger bits go to the driver's register, one bit per word address; no GenCP traffic.
        const int nDriver = m_pcDriver->WriteRegister(TRIGGER_DRIVER_REGISTER, 1u << ((iAddress - TRIGGER_FIRST) / 4));
        // The driver reports failure as a negative number, which is translated into the error
        // codes the rest of the module returns.
        nRet = nDriver >= 0 ? 0 : MapLibLCError(nDriver);
    } else {
        CZorbLockGuard genCPGuard(m_pGenCPLock);
        nRet = m_pcGenCpChannel->WriteMemory(iAddress, pBuffer, static_cast<int32_t>(*piSize));
    }
    if (nRet != 0)
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "GenCpChannel Write Memory failed, iAddress[%llx], nRet[%#x]",
                  static_cast<unsigned long long>(iAddress), nRet);
    return nRet;
}
