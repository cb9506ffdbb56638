/*
 * Answers queries about one light-controller card and manages the XML description that the card
 * carries. GetPortXMLInfo reads the manifest from card memory and builds the URL from it. GetURL
 * and GetURLInfo call it on first use, while CacheInterfaceXmlFile needs its result to be there
 * already. CacheInterfaceXmlFile then takes the description from the disk cache or the card and
 * loads it into the parser, which GetFrameAdditionInfoSource uses to reach card features. Manifest
 * and URL are guarded by m_xmlLock, card access by the GenCP lock, and where both are needed
 * m_xmlLock is taken first.
 */
#include "InterfaceLayer/InterfaceLayer.h"

#include "DriverLayer/LightController/DriverProxy.h"
#include "InfoValueWriters.h"
#include "InterfaceLayer/GenCPModule/GenCPModule.h"
#include "Logger/NivraLog.h"
#include "Tools/CacheXmlToFile.h"
#include "Tools/InnerTool.h"
#include "Tools/ZorbSafeC.h"
#include "TransportLayer/TransportLayer.h"
#include "XmlParser/XmlParser.h"

#include <cstring>
#include <new>
#include <string>

namespace {

const char kVersionText[] = " V1.0.0.3 Baseline Build20260511";
// Far above any card's description, far below what would strain the host program.
const uint64_t MAX_DESCRIPTION_SIZE = 64ull << 20;

// The first byte is the most significant, whatever the host's byte order. The caller must supply
// eight readable bytes; 00 00 00 00 00 01 00 00 gives 0x10000.
uint64_t BigEndian64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

uint32_t BigEndian32(const uint8_t* p) {
    // The first byte is widened to unsigned before the shift, because as a promoted int a value of
    // 0x80 or more would be shifted into the sign bit. Bytes 01 02 00 03 give 0x01020003.
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

}  // namespace

CInterfaceLayer::CInterfaceLayer() {
    ZORB_InitLock(&m_xmlLock);
    ZORB_InitLock(&m_cacheLock);
    ZORB_InitLock(&m_eventLock);
    ZORB_InitLock(&m_upgradeLock);
}

// Only the description is freed here, before the locks go. ReleaseUpgrade takes m_upgradeLock, so
// a close must have called it before this destructor destroys that lock.
CInterfaceLayer::~CInterfaceLayer() {
    ReleaseDescription();
    ZORB_DestroyLock(&m_upgradeLock);
    ZORB_DestroyLock(&m_eventLock);
    ZORB_DestroyLock(&m_cacheLock);
    ZORB_DestroyLock(&m_xmlLock);
}

// The cache entry's release writes a description fetched from the card to the disk cache.
void CInterfaceLayer::ReleaseDescription() {
    // Both pointers are reset after the delete, so a second call does nothing and
    // CacheInterfaceXmlFile can build both objects anew.
    delete m_pXmlCache;
    m_pXmlCache = nullptr;
    delete m_pXmlParser;
    m_pXmlParser = nullptr;
}

// The parent transport layer holds the answer; this object only adds its own interface ID to the
// request. Without a parent the call is refused.
int32_t CInterfaceLayer::GetInterfaceInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    if (m_pParent == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    return m_pParent->GetInterfaceInfo(m_sIfaceID, iInfoCmd, piType, pBuffer, piSize);
}

int32_t CInterfaceLayer::GetNumDevices(uint32_t* piNumDevices) {
    if (piNumDevices == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetNumDevices", m_sIfaceID,
                  "Invalid parameter, piNumDevices is null, nRet[%#x]", NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    // No device is ever attached to a light-controller card.
    *piNumDevices = 0;
    NIVRA_LOG(NIVRA_LOG_TRACE, "CInterfaceLayer::GetNumDevices", m_sIfaceID, "Device number[%d]", 0);
    return 0;
}

int32_t CInterfaceLayer::GetParentTL(CTransportLayer** phSystem) {
    if (phSystem == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetParentTL", m_sIfaceID,
                  "Invalid parameter, phSystem is null, nRet[%#x]", NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    *phSystem = m_pParent;
    return 0;
}

int32_t CInterfaceLayer::GetVersionString(char* pVersion, size_t nVersionSize, char* pDriverInfo,
                                          size_t nDriverInfoSize) {
    if (m_pcDriver == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    // The version text has 32 characters, and its terminating zero makes 33 bytes. A size of 32 is
    // therefore refused and 33 is the smallest accepted, which keeps the fixed-size copy below
    // within the caller's buffer.
    if (nVersionSize <= 32) return NIVRA_ERR_BUFFER_TOO_SMALL;
    memcpy(pVersion, kVersionText, sizeof kVersionText);
    return m_pcDriver->GetDriverInfoString(pDriverInfo, static_cast<uint32_t>(nDriverInfoSize));
}

// Works by moving the card's StreamSelector to the wanted stream, reading FrameChunkSource and
// moving the selector back. The parser must already have been loaded by CacheInterfaceXmlFile.
int32_t CInterfaceLayer::GetFrameAdditionInfoSource(uint32_t nStreamIndex, int64_t* pnInfoSource) {
    const char* pFunction = "CInterfaceLayer::GetFrameAdditionInfoSource";
    if (pnInfoSource == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Invalid parameter, pstInfoSource is null, nRet[%#x]",
                  NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    if (m_pXmlParser == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    // The node map reads and writes the card's registers: it is used under the GenCP lock.
    CZorbLockGuard guard(m_pGenCPLock);
    int64_t nSelected = 0;
    // The old selection is read before it is overwritten. A failure here is logged but does not
    // end the call, it only means there is nothing to restore later.
    const int32_t nSelectedRet = m_pXmlParser->GetEnumValue("StreamSelector", nullptr, 0, &nSelected, nullptr, false);
    if (nSelectedRet != 0)
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Get StreamSelector failed, nRet[%#x]", nSelectedRet);
    int32_t nRet = m_pXmlParser->SetEnumValue("StreamSelector", nStreamIndex, false);
    if (nRet != 0)
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Set StreamSelector failed, nStreamIndex[%d], nRet[%#x]",
                  static_cast<int>(nStreamIndex), nRet);
    else if ((nRet = m_pXmlParser->GetEnumValue("FrameChunkSource", nullptr, 0, pnInfoSource, nullptr, false)) != 0)
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Get FrameChunkSource failed, nRet[%#x]", nRet);
    // The selector is put back even when setting it or reading the source failed, but only if the
    // old value is known; otherwise the initial 0 would be written as if it had been the card's
    // selection. The result of the restore does not change the returned status.
    if (nSelectedRet == 0) m_pXmlParser->SetEnumValue("StreamSelector", nSelected, false);
    return nRet;
}

int32_t CInterfaceLayer::GetPortInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    if (m_pcGenCpChannel == nullptr || m_pstIfaceInfo == nullptr) return NIVRA_ERR_PARAMETER;
    // A null pBuffer is let through to the value writers, but a real buffer with a size of zero is
    // refused.
    if (piType == nullptr || piSize == nullptr || (pBuffer != nullptr && *piSize == 0)) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetInfo", m_sIfaceID,
                  "Invalid parameter, piType or piSize is null, nRet[%#x]", NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    // Access values 2 and 3 count as writable, the same two that MayUpgrade accepts for a firmware
    // upgrade.
    const uint8_t bWritable = m_nAccess == 2 || m_nAccess == 3 ? 1 : 0;
    switch (iInfoCmd) {
    case 0: return SetStringValue(piType, pBuffer, piSize, m_sIfaceID);
    case 1: return SetStringValue(piType, pBuffer, piSize, m_pstIfaceInfo->chManufacturerName);
    case 2: return SetStringValue(piType, pBuffer, piSize, m_pstIfaceInfo->chModelName);
    case 3: return SetStringValue(piType, pBuffer, piSize, "LC");
    case 4: return SetStringValue(piType, pBuffer, piSize, "TLInterface");
    case 5: return SetBool8Value(piType, pBuffer, piSize, 0);
    case 6: return SetBool8Value(piType, pBuffer, piSize, 1);
    case 7:
    case 8: return SetBool8Value(piType, pBuffer, piSize, bWritable);
    case 9:
    case 10: return SetBool8Value(piType, pBuffer, piSize, 0);
    case 11: return SetStringValue(piType, pBuffer, piSize, m_pstIfaceInfo->chDeviceVersion);
    case 12: return SetStringValue(piType, pBuffer, piSize, "Device");
    default: return NIVRA_ERR_INFO_CMD;
    }
}

int32_t CInterfaceLayer::GetURL(char* sURL, size_t* piSize) {
    if (sURL == nullptr || piSize == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetURL", m_sIfaceID,
                  "Invalid parameter, sURL or piSize is null, nRet[%#x]", NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    // Held from the size check to the copy, so that two callers do not both fetch the manifest and
    // the URL cannot change while it is copied.
    CZorbLockGuard guard(&m_xmlLock);
    // A size of zero means that no URL has been built yet, so the card is read only until the
    // first success.
    if (m_nURLSize == 0) {
        const int32_t nRet = GetPortXMLInfo();
        if (nRet != 0) {
            NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetURL", m_sIfaceID, "GetPortXMLInfo failed, nRet[%#x]", nRet);
            return nRet;
        }
    }
    if (*piSize < m_nURLSize) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetURL", m_sIfaceID,
                  "Buffer is too small, bufferSize[%d], needSize[%d], nRet[%#x]", static_cast<int>(*piSize),
                  static_cast<int>(m_nURLSize), NIVRA_ERR_BUFFER_TOO_SMALL);
        return NIVRA_ERR_BUFFER_TOO_SMALL;
    }
    // m_nURLSize counts the text and two more bytes. Clearing the full size first leaves those two
    // bytes zero after the copy, so the caller's string is terminated.
    memset(sURL, 0, m_nURLSize);
    memcpy(sURL, m_url, strlen(m_url));
    *piSize = m_nURLSize;
    return 0;
}

// Reports the count left by the last GetPortXMLInfo and does not touch the card. Until a manifest
// has been read the count is 0.
int32_t CInterfaceLayer::GetNumURLs(uint32_t* piNumURLs) {
    if (piNumURLs == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetNumURLs", m_sIfaceID,
                  "Invalid parameter, piNumURLs is null, nRet[%#x]", NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    if (m_pcGenCpChannel == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetNumURLs", m_sIfaceID,
                  "Not initialized, m_pcGenCpChannel is null, nRet[%#x]", NIVRA_ERR_NOT_INITIALIZED);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    *piNumURLs = m_nNumURLs;
    return 0;
}

int32_t CInterfaceLayer::GetURLInfo(uint32_t iURLIndex, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                    size_t* piSize) {
    // GetPortXMLInfo keeps a single manifest entry, so 0 is the one valid index.
    if (iURLIndex != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetURLInfo", m_sIfaceID, "Invalid index, iURLIndex[%d], nRet[%d]",
                  static_cast<int>(iURLIndex), GC_ERR_INVALID_INDEX);
        return GC_ERR_INVALID_INDEX;
    }
    CZorbLockGuard guard(&m_xmlLock);
    // A file size of zero marks a manifest that is not loaded, which is also the state
    // GetPortXMLInfo restores when it rejects an oversized description.
    if (m_manifest.nFileSize == 0) {
        const int32_t nRet = GetPortXMLInfo();
        if (nRet != 0) return nRet;
    }
    switch (iInfoCmd) {
    case 0:
    case 10: return SetStringValue(piType, pBuffer, piSize, m_url);
    // Both version words hold the major number in the top byte and the minor number in the next
    // one. The file version adds a sub-minor number in its low 16 bits: 0x01020003 yields 1 for
    // command 3, 2 for command 4 and 3 for command 5.
    case 1: return SetInt32Value(piType, pBuffer, piSize, static_cast<int32_t>(m_manifest.nSchemaVersion >> 24));
    case 2:
        return SetInt32Value(piType, pBuffer, piSize, static_cast<int32_t>((m_manifest.nSchemaVersion >> 16) & 0xFF));
    case 3: return SetInt32Value(piType, pBuffer, piSize, static_cast<int32_t>(m_manifest.nFileVersion >> 24));
    case 4: return SetInt32Value(piType, pBuffer, piSize, static_cast<int32_t>((m_manifest.nFileVersion >> 16) & 0xFF));
    case 5: return SetInt32Value(piType, pBuffer, piSize, static_cast<int32_t>(m_manifest.nFileVersion & 0xFFFF));
    case 7: return SetUInt64Value(piType, pBuffer, piSize, m_manifest.nRegisterAddress);
    case 8: return SetUInt64Value(piType, pBuffer, piSize, m_manifest.nFileSize);
    case 9: return SetInt32Value(piType, pBuffer, piSize, 0);
    default: return NIVRA_ERR_INFO_CMD;
    }
}

// One Read or Write per entry, in order, each with the entry's own size; the last status counts.
template <class Operation>
int32_t CInterfaceLayer::ForEachEntry(const char* pFunction, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries,
                                      Operation operation) {
    if (!m_bInit) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Not initialized, m_bInit[%d]", 0);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    if (pEntries == nullptr || piNumEntries == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID,
                  "Invalid parameter, pEntries or piNumEntries is null, nRet[%#x]", NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    // This start value is also the result for a count of zero, so an empty list succeeds without
    // any register access.
    int32_t nRet = 0;
    for (size_t i = 0; i < *piNumEntries; ++i) nRet = operation(pEntries[i]);
    return nRet;
}

int32_t CInterfaceLayer::ReadStacked(PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) {
    // The entry is taken by reference and its Size passed by address, so whatever Read stores
    // there ends up in the caller's own array.
    return ForEachEntry(
        "CInterfaceLayer::ReadStacked", pEntries, piNumEntries,
        [this](PORT_REGISTER_STACK_ENTRY& entry) { return Read(entry.Address, entry.pBuffer, &entry.Size); });
}

int32_t CInterfaceLayer::WriteStacked(PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) {
    return ForEachEntry(
        "CInterfaceLayer::WriteStacked", pEntries, piNumEntries,
        [this](PORT_REGISTER_STACK_ENTRY& entry) { return Write(entry.Address, entry.pBuffer, &entry.Size); });
}

// Follows the card's layout in three reads: the register at 0x1D0 gives the table address, the
// table starts with an eight-byte count, and the first 64-byte entry comes right after it. GetURL
// and GetURLInfo call this with m_xmlLock held, as it rewrites the manifest and the URL; the GenCP
// lock is taken here, so callers should not hold it already.
int32_t CInterfaceLayer::GetPortXMLInfo() {
    if (m_pcGenCpChannel == nullptr || m_pGenCPLock == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    CZorbLockGuard guard(m_pGenCPLock);
    // Zeroed so that decoding it after a failed first read still gives a defined value for the
    // log.
    uint8_t word[8] = {};
    int32_t nRet = m_pcGenCpChannel->ReadMemory(0x1D0, word, 8);
    const uint64_t nTable = BigEndian64(word);
    if (nRet != 0 || nTable == 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetPortXMLInfo", m_sIfaceID,
                  "Read ManifestTableAddress failed, nRet[%#x], nAddress[%#llx]", nRet,
                  static_cast<unsigned long long>(nTable));
        return nRet;
    }
    nRet = m_pcGenCpChannel->ReadMemory(nTable, word, 8);
    const uint64_t nCount = BigEndian64(word);
    if (nRet != 0 || nCount == 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetPortXMLInfo", m_sIfaceID,
                  "Read ManifestCount failed, nRet[%#x], nManifestCount[%#llx]", nRet,
                  static_cast<unsigned long long>(nCount));
        return nRet;
    }
    // Just the first entry is read, so one URL is reported even if the card counts three.
    m_nNumURLs = 1;
    uint8_t entry[64] = {};
    nRet = m_pcGenCpChannel->ReadMemory(nTable + 8, entry, sizeof entry);
    if (nRet != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetPortXMLInfo", m_sIfaceID, "Read xml URL info failed, nRet[%#x]",
                  nRet);
        return nRet;
    }
    // The entry is big-endian and is decoded field by field, independent of the host's layout of
    // MANIFEST_ENTRY: versions at 0 and 4, address at 8, size at 16, hash at 24 and reserved bytes
    // from 44 to 63.
    m_manifest.nFileVersion = BigEndian32(entry);
    m_manifest.nSchemaVersion = BigEndian32(entry + 4);
    m_manifest.nRegisterAddress = BigEndian64(entry + 8);
    m_manifest.nFileSize = BigEndian64(entry + 16);
    memcpy(m_manifest.sha1, entry + 24, 20);
    memcpy(m_manifest.reserved, entry + 44, 20);
    // The card declares the size; the whole description is held in memory, so it is bounded.
    if (m_manifest.nFileSize > MAX_DESCRIPTION_SIZE) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CInterfaceLayer::GetPortXMLInfo", m_sIfaceID,
                  "Description size[%llu] above the limit[%llu], nRet[%#x]",
                  static_cast<unsigned long long>(m_manifest.nFileSize),
                  static_cast<unsigned long long>(MAX_DESCRIPTION_SIZE), NIVRA_ERR_RESOURCE);
        // Clearing the manifest keeps the rejected size from being used: GetURLInfo sees zero and
        // reads the card again, and CacheInterfaceXmlFile refuses to run.
        m_manifest = {};
        m_nNumURLs = 0;
        return NIVRA_ERR_RESOURCE;
    }
    // Address and size are written in hex without a prefix. Address 0x10000 and size 0x2000 give
    // local:protocol_interface_xml.zip;10000;2000, which is 43 characters, so m_nURLSize becomes
    // 45.
    const int nLength = snprintf(m_url, sizeof m_url, "local:%s;%llx;%llx", "protocol_interface_xml.zip",
                                 static_cast<unsigned long long>(m_manifest.nRegisterAddress),
                                 static_cast<unsigned long long>(m_manifest.nFileSize));
    m_nURLSize = nLength > 0 ? static_cast<uint64_t>(nLength) + 2 : 0;
    return 0;
}

// Makes the parser ready, with the disk cache tried before the card. The manifest must have been
// read beforehand, as this method does not fetch it. When cache entry and parser both exist from
// an earlier success, a repeated call loads nothing again.
int32_t CInterfaceLayer::CacheInterfaceXmlFile() {
    CZorbLockGuard xmlGuard(&m_xmlLock);
    CZorbLockGuard cacheGuard(&m_cacheLock);
    if (m_pcGenCpChannel == nullptr || m_pGenCPLock == nullptr || m_manifest.nRegisterAddress == 0 ||
        m_manifest.nFileSize == 0)
        return NIVRA_ERR_NOT_INITIALIZED;
    // Taken last, after m_xmlLock and m_cacheLock. Code that takes these locks in another order
    // can deadlock with this method.
    CZorbLockGuard gencpGuard(m_pGenCPLock);
    const char* pFunction = "CInterfaceLayer::CacheInterfaceXmlFile";
    // Bits 10 to 15 of the schema version hold the file format, and 1 selects the zip loader. For
    // 0x01010400 the shift and mask give 1, so the description is zipped, while its schema version
    // is 1.1.
    const bool bZipped = ((m_manifest.nSchemaVersion >> 10) & 0x3F) == 1;
    int32_t nRet = 0;
    if (m_pXmlCache == nullptr) {
        // The key joins the card's identity with the schema version, file version, format and size
        // from the manifest. A file version of 0x01020003 becomes the text 1.2.3.
        XML_CACHE_KEY key;
        key.manufacturer = m_pstIfaceInfo->chManufacturerName;
        key.tlType = "LC";
        key.model = m_pstIfaceInfo->chModelName;
        key.deviceVersion = m_pstIfaceInfo->chDeviceVersion;
        key.schemaVersion = std::to_string(m_manifest.nSchemaVersion >> 24) + "." +
                            std::to_string((m_manifest.nSchemaVersion >> 16) & 0xFF);
        key.xmlVersion = std::to_string(m_manifest.nFileVersion >> 24) + "." +
                         std::to_string((m_manifest.nFileVersion >> 16) & 0xFF) + "." +
                         std::to_string(m_manifest.nFileVersion & 0xFFFF);
        key.nZipped = bZipped ? 1 : 0;
        key.nFileSize = m_manifest.nFileSize;
        m_pXmlCache = new (std::nothrow) CXmlCacheInfo(key);
        if (m_pXmlCache == nullptr) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "new CXmlCacheInfo failed, nRet[%#x]",
                      NIVRA_ERR_RESOURCE);
            return NIVRA_ERR_RESOURCE;
        }
        // Neither a failed Init nor a failed cache read ends the call, because the description can
        // still be read from the card below.
        if (m_pXmlCache->Init() != 0)
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "CXmlCacheInfo init failed, nRet[%#x]",
                      NIVRA_ERR_RESOURCE);
        const int nCached = m_pXmlCache->ReadCacheFile();
        if (nCached == 0)
            m_pXmlCache->SetCacheState(true, false);
        else
            NIVRA_LOG(NIVRA_LOG_WARNING, pFunction, m_sIfaceID, "ReadCacheFile failed, nRet[%#x]", nCached);
    }
    uint32_t nBufferSize = 0;
    void* pBuffer = m_pXmlCache->GetBuffer(&nBufferSize);
    if (!m_pXmlCache->IsXmlCached()) {
        // The buffer is checked before the card is read, since ReadMemory is asked for the full
        // manifest size and would otherwise write past a shorter buffer.
        nRet = pBuffer == nullptr || nBufferSize < m_manifest.nFileSize
                   ? NIVRA_ERR_RESOURCE
                   : m_pcGenCpChannel->ReadMemory(m_manifest.nRegisterAddress, pBuffer,
                                                  static_cast<int64_t>(m_manifest.nFileSize));
        if (nRet != 0)
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "Read interface xml failed, nRet[%#x]", nRet);
        else
            m_pXmlCache->SetCacheState(true, true);
    }
    if (nRet == 0 && m_pXmlParser == nullptr) {
        // The parser gets the GenCP channel, through which its features reach the card's
        // registers.
        m_pXmlParser = new (std::nothrow) XmlParser(m_pcGenCpChannel);
        if (m_pXmlParser == nullptr) {
            NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "new XmlParser failed, nRet[%#x]", NIVRA_ERR_RESOURCE);
            nRet = NIVRA_ERR_RESOURCE;
        } else {
            // The limit of 64 MiB checked in GetPortXMLInfo means this cast loses nothing even
            // where size_t has 32 bits.
            const size_t nSize = static_cast<size_t>(m_manifest.nFileSize);
            nRet = bZipped ? m_pXmlParser->LoadZipXml(pBuffer, nSize) : m_pXmlParser->LoadXml(pBuffer, nSize);
            if (nRet != 0) {
                m_pXmlCache->SetCacheState(false, false);
                NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_sIfaceID, "LoadXml failed, FileFormat[%d], nRet[%#x]",
                          bZipped ? 1 : 0, nRet);
            }
        }
    }
    if (nRet != 0) {
        // The state must be cleared before the release, because releasing the entry writes a
        // fetched description to disk and one that failed to load would be stored. Dropping both
        // objects lets the next call start from the beginning.
        if (m_pXmlCache != nullptr) m_pXmlCache->SetCacheState(false, false);
        ReleaseDescription();
    }
    return nRet;
}
