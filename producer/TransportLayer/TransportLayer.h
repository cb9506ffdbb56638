// The GenTL System module: the card list, and the read-only TL port with the module's own
// description and identity registers.
#pragma once

#include "HandleFactory/HandleObject.h"
#include "Tools/ZorbThread.h"
#include "TransportLayer/InterfaceInfo.h"
#include "XmlParser/XmlNodes.h"

#include <cstddef>
#include <cstdint>
#include <list>

class CGenCPModule;

const uint64_t TL_XML_ADDRESS = 0x10000;

// The TL information shared by GCGetInfo and TLGetInfo.
int32_t GetTLInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);

class CTransportLayer : public CHandleObject, public IGenTLBase, public IPort {
public:
    CTransportLayer();
    ~CTransportLayer() override;

    int32_t Init();

    // Port facet.
    int32_t GetPortInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    int32_t GetURL(char* sURL, size_t* piSize) override;
    int32_t GetNumURLs(uint32_t* piNumURLs) override;
    int32_t GetURLInfo(uint32_t iURLIndex, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                       size_t* piSize) override;
    int32_t Read(uint64_t iAddress, void* pBuffer, size_t* piSize) override;
    int32_t Write(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;
    int32_t ReadStacked(PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) override;
    // Plain register facet.
    int32_t Read(uint64_t nAddress, void* pBuffer, uint64_t nLength) override;
    int32_t Write(uint64_t nAddress, const void* pBuffer, uint64_t nLength) override;

    // Interface list. A listing the driver failed, or during which a request went unanswered, leaves
    // the list and its open interfaces as they were and returns the failure.
    int32_t UpdateInterfaceList(bool* pbChanged);
    int32_t GetNumInterfaces(uint32_t* piNumIfaces);
    int32_t GetInterfaceID(uint32_t iIndex, char* sIfaceID, size_t* piSize);
    int32_t GetInterfaceInfo(const char* sIfaceID, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                             size_t* piSize);
    int32_t SetInterfaceHandle(const char* sIfaceID, CInterfaceLayerLC* pInterface);
    int32_t ClearInterfaceHandle(CInterfaceLayerLC* pInterface);
    // The caller holds the interface-list lock.
    INNER_IF_INFO* FindIFInfo(const char* sIfaceID);
    ZORB_LOCK* GetIFListLock() { return &m_ifListLock; }

private:
    int32_t LoadXmlModule();
    int32_t ReadRegister(uint64_t iAddress, void* pBuffer, size_t* piSize);
    // A new card's record, read whole, for the caller to put in the list.
    int32_t AddNewIFInfoToList(LC_CARD_ENTRY* pEntry, INNER_IF_INFO** ppInfo);
    int32_t UpdateIFInfo(INNER_IF_INFO* pInfo, LC_CARD_ENTRY* pEntry, bool* pbChanged);
    int32_t ReadIFInfo(CGenCPModule* pGenCP, INNER_IF_INFO* pInfo, bool* pbChanged);
    // Reads the identity through a temporary channel to the card's port 0.
    int32_t ReadIFInfoThroughNewChannel(INNER_IF_INFO* pInfo, bool* pbChanged);
    int32_t UpdatePortConfig(INNER_IF_INFO* pInfo, LC_CARD_ENTRY* pEntry);
    void FreeIFInfo(INNER_IF_INFO* pInfo);
    void ClearIFInfoList();

    ZORB_LOCK m_ifListLock;
    ZORB_LOCK m_identityLock;
    std::list<INNER_IF_INFO*> m_ifList;
    uint8_t m_urlInfo[64];
    uint32_t m_nNumURLs = 0;
    char m_url[512] = {};
    uint64_t m_nURLSize = 0;
    const uint8_t* m_pXmlCache = nullptr;
    uint64_t m_nXmlSize = 0;
    void* m_hModule = nullptr;
};
