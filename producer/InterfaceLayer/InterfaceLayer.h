// The GenTL Interface module's common part: the card's description (manifest, URL, cache,
// parser), the port information and the empty device level.
#pragma once

#include "HandleFactory/HandleObject.h"
#include "Tools/ZorbThread.h"
#include "TransportLayer/InterfaceInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class CTransportLayer;
class CGenCPModule;
class CDriverDevice;
class CDriverPort;
class CXmlCacheInfo;
class XmlParser;
class CDeviceLayer;
class CIFEvent;
class CUpgradeProc;
class CIFEventTrigger;
struct INNER_IF_INFO;

struct MANIFEST_ENTRY {
    uint32_t nFileVersion;
    uint32_t nSchemaVersion;
    uint64_t nRegisterAddress;
    uint64_t nFileSize;
    uint8_t sha1[20];
    uint8_t reserved[20];
};

class CInterfaceLayer : public CHandleObject, public IGenTLBase {
public:
    CInterfaceLayer();
    ~CInterfaceLayer() override;

    virtual int32_t Init(CTransportLayer* pParent, const char* sIfaceID, uint32_t nAccess) = 0;
    virtual int32_t DeInit() = 0;
    virtual int32_t AddDeviceHandle(const char*, CDeviceLayer*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t DeleteDeviceHandle(CDeviceLayer*) { return NIVRA_ERR_NOT_SUPPORT; }

    int32_t GetInterfaceInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
    int32_t GetNumDevices(uint32_t* piNumDevices);
    int32_t GetParentTL(CTransportLayer** phSystem);
    int32_t GetVersionString(char* pVersion, size_t nVersionSize, char* pDriverInfo, size_t nDriverInfoSize);
    // The frame chunk source of one stream, read from the card's description with the stream
    // selected; the selection the card had is put back.
    int32_t GetFrameAdditionInfoSource(uint32_t nStreamIndex, int64_t* pnInfoSource);

    int32_t GetPortInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    int32_t GetURL(char* sURL, size_t* piSize) override;
    int32_t GetNumURLs(uint32_t* piNumURLs) override;
    int32_t GetURLInfo(uint32_t iURLIndex, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                       size_t* piSize) override;
    int32_t ReadStacked(PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) override;
    int32_t WriteStacked(PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) override;

    int32_t RegisterEvent(int32_t iEventID, EVENT_HANDLE* phEvent) override;
    int32_t UnRegisterEvent(int32_t iEventID) override;
    int32_t LoadUpgradeFile(const char* sFilePath) override;
    int32_t GetUpgradeProcess(int32_t* pnProcess) override;
    static int32_t UpgradeFinishedCB(void* pUser);

    CGenCPModule* GetGenCPModule() const { return m_pcGenCpChannel; }
    ZORB_LOCK* GetGenCPLock() const { return m_pGenCPLock; }

protected:
    template <class Operation>
    int32_t ForEachEntry(const char* pFunction, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries,
                         Operation operation);
    int32_t GetPortXMLInfo();
    int32_t CacheInterfaceXmlFile();
    void ReleaseDescription();
    // Takes both event objects out of the event list and destroys them with their port.
    void ReleaseEvents();
    // Ends the waits of the calls on both event objects and lets no new one start: a close does
    // this before its requests to the driver, which a stopped driver holds up.
    void ReleaseEventWaiters();
    // Stops a running upgrade and passes the cleared state to the driver.
    void ReleaseUpgrade();
    int32_t SetUpgrading(bool bUpgrading, const char* pFunction);
    int32_t RegisterIFTirggerEvent(EVENT_HANDLE* phEvent);
    int32_t RegisterIFEvent(EVENT_HANDLE* phEvent);
    int32_t OpenEventPort(const char* pFunction);
    void CloseEventPort();

    bool m_bInit = false;
    CTransportLayer* m_pParent = nullptr;
    char m_sIfaceID[IF_INFO_ID_SIZE] = {};
    INNER_IF_INFO* m_pstIfaceInfo = nullptr;
    CDriverDevice* m_pcDriver = nullptr;
    // The open card's port count, kept from the open: the record changes under the list lock.
    uint32_t m_nCardPortCount = 0;
    CDriverPort* m_pcGenCpPort = nullptr;
    CGenCPModule* m_pcGenCpChannel = nullptr;
    ZORB_LOCK* m_pGenCPLock = nullptr;
    ZORB_LOCK m_xmlLock;
    ZORB_LOCK m_cacheLock;
    MANIFEST_ENTRY m_manifest = {};
    uint32_t m_nNumURLs = 0;
    char m_url[512] = {};
    uint64_t m_nURLSize = 0;
    uint32_t m_nAccess = 0;
    std::atomic<bool> m_bUpgrading{false};
    ZORB_LOCK m_upgradeLock;
    CUpgradeProc* m_pcUpgrade = nullptr;
    ZORB_LOCK m_eventLock;
    CDriverPort* m_pcEventPort = nullptr;
    CIFEventTrigger* m_pcTriggerEvent = nullptr;
    CIFEvent* m_pcInterfaceEvent = nullptr;
    XmlParser* m_pXmlParser = nullptr;
    CXmlCacheInfo* m_pXmlCache = nullptr;
};
