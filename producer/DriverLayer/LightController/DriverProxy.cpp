/*
 * Wraps the LibLC card driver library in objects for the card list, an open card, a port and a
 * data channel. The order is fixed: CDriverLib lists the cards, CDriverDevice opens one entry,
 * CDriverPort opens on the device's handle and CDriverChannel on the port's. Transfers then run on
 * the channel, checked against the maximum transfer length it learned at Init or at the last
 * accepted SetConfig. Their results go through MapLibLCError, so byte counts survive and library
 * errors become the producer's own.
 */
#include "DriverLayer/LightController/DriverProxy.h"

#include "InnerStatus.h"
#include "LibLightController/LCRequestBound.h"
#include "Logger/NivraLog.h"
#include "Tools/InnerTool.h"
#include "Tools/PrivateProfile.h"

#include <sys/stat.h>
#include <cstdlib>
#include <cstring>

// Zero and positive values pass unchanged, because Write returns byte counts through here: 64
// stays 64. Several library errors share one result, so the library's own code cannot be recovered
// from it; an error not listed becomes NIVRA_ERR_DRIVER.
int32_t MapLibLCError(int nLibStatus) {
    if (nLibStatus >= 0) return nLibStatus;
    switch (nLibStatus) {
    case LIBLC_ERROR_IO:
    case LIBLC_ERROR_PIPE: return NIVRA_ERR_IO;
    case LIBLC_ERROR_INVALID_PARAM: return NIVRA_ERR_PARAMETER;
    case LIBLC_ERROR_ACCESS: return NIVRA_ERR_ACCESS;
    case LIBLC_ERROR_NO_DEVICE:
    case LIBLC_ERROR_TIMEOUT: return NIVRA_ERR_TIMEOUT;
    case LIBLC_ERROR_NOT_FOUND: return NIVRA_ERR_NOT_INITIALIZED;
    case LIBLC_ERROR_BUSY: return NIVRA_ERR_BUSY;
    case LIBLC_ERROR_OVERFLOW: return NIVRA_ERR_BUFFER_TOO_SMALL;
    case LIBLC_ERROR_INTERRUPTED:
    case LIBLC_ERROR_CANCELED: return GC_ERR_ABORT;
    case LIBLC_ERROR_NO_MEM:
    case LIBLC_ERROR_HARDWARE: return NIVRA_ERR_RESOURCE;
    case LIBLC_ERROR_NOT_SUPPORTED: return NIVRA_ERR_UNSUPPORTED_CALL;
    default: return NIVRA_ERR_DRIVER;
    }
}

int32_t CDriverLib::Init() {
    if (m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    LibLC_Init();
    LibLC_SetDebugLevel(0);
    m_bInit = true;
    return 0;
}

int32_t CDriverLib::UpdateDeviceList() {
    m_nCount = LibLC_EnumDevices();
    m_pFirst = LibLC_GetDeviceList();
    // An enumeration that failed before it had a list is a failure, not "no card".
    if (m_pFirst == nullptr && m_nCount >= 0) return 0;
    return m_nCount;
}

LC_CARD_ENTRY* CDriverLib::GetDevice(int nIndex) const {
    // After a failed or empty enumeration the list's entries are cleared, not cards.
    if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
    // The cards form a linked list, so the index is walked: 2 follows pNext twice. The null test
    // ends the walk if the list is shorter than the count.
    LC_CARD_ENTRY* pCard = m_pFirst;
    for (int i = 0; i < nIndex && pCard != nullptr; ++i) pCard = pCard->pNext;
    return pCard;
}

void CDriverLib::DeInit() {
    if (m_bInit) {
        LibLC_FreeDeviceList();
        m_bInit = false;
    }
    // Cleared even if the library was never initialised; with a count of 0, GetDevice answers null
    // for each index until the next UpdateDeviceList.
    m_pFirst = nullptr;
    m_nCount = 0;
}

namespace {

// An open the driver refused is a card or channel in use; one that never reached the driver, or
// whose answer never came back, says why.
int32_t OpenFailure(int nOnTheWay) { return nOnTheWay != 0 ? MapLibLCError(nOnTheWay) : NIVRA_ERR_IN_USE; }

}  // namespace

int32_t CDriverDevice::Init(LC_CARD_ENTRY* pCard) {
    if (m_bOpen) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverDevice::Init", "", "Device in use, nRet[%#x]", NIVRA_ERR_NOT_INITIALIZED);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    if (pCard == nullptr || pCard->pchDevicePath == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverDevice::Init", "",
                  "Invalid Parameter, pstDevInfo[0x%p], pchDevicePath[0x%p], nRet[%#x]", static_cast<void*>(pCard),
                  pCard != nullptr ? static_cast<void*>(pCard->pchDevicePath) : nullptr, NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    int nOnTheWay = 0;
    {
        // The status is read while the bound covering this open still exists. It matters only when
        // no handle came back: 0 then means the driver refused, reported as NIVRA_ERR_IN_USE,
        // while LIBLC_ERROR_TIMEOUT becomes NIVRA_ERR_TIMEOUT.
        const CLCRequestBound open;
        m_hDevice = LibLC_OpenDevice(pCard);
        nOnTheWay = CLCRequestBound::FailedRequestStatus();
    }
    if (m_hDevice == nullptr) {
        const int32_t nRet = OpenFailure(nOnTheWay);
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverDevice::Init", "", "Open LC device error, nRet[%#x], error[%s]", nRet,
                  LibLC_GetErrorText());
        return nRet;
    }
    m_bOpen = true;
    // Runs after the handle is set, since the level is sent through it. It returns nothing, so a
    // bad log configuration does not fail the open.
    SetDriverLogLevel();
    return 0;
}

// Sends the driver log level of the log configuration's "LogLevelLC" when it holds 0..7;
// otherwise the driver keeps its own.
void CDriverDevice::SetDriverLogLevel() {
    char path[LOG_CONFIG_PATH_SIZE] = {};
    GetLogConfig(path);
    struct stat info;
    if (stat(path, &info) != 0) return;
    std::string value;
    // The empty check matters: strtol turns an empty text into 0 and leaves pEnd at its
    // terminator, so it would pass below as level 0.
    if (!ReadProfileString(path, "Log", "LogLevelLC", value) || value.empty() || value.size() > 15) return;
    char* pEnd = nullptr;
    const long nLevel = strtol(value.c_str(), &pEnd, 10);
    // The whole text must be a number in range: "3" is sent as 3, while "3x", "8" and "-1" are
    // dropped without calling the driver.
    if (*pEnd != '\0' || nLevel < 0 || nLevel > 7) return;
    const int nSend = static_cast<int>(nLevel);
    const int nRet = LibLC_SetLogLevel(m_hDevice, &nSend);
    if (nRet != 0)
        NIVRA_LOG(NIVRA_LOG_WARNING, "CDriverDevice::Init", "",
                  " init IF , set log config faild, driver log output level will not change, level[%d], nRet[%#x] .",
                  nSend, nRet);
}

void CDriverDevice::DeInit() {
    // May be called again or after a failed Init: without an open card the library is not called.
    if (m_bOpen) LibLC_CloseDevice(m_hDevice);
    m_hDevice = nullptr;
    m_bOpen = false;
}

uint32_t CDriverDevice::GetDriverVersion() { return m_bOpen ? LibLC_GetDriverVersion(m_hDevice) : 0; }

int32_t CDriverDevice::GetDriverInfoString(char* pBuffer, uint32_t nSize) {
    return m_bOpen ? MapLibLCError(LibLC_GetDriverInfoString(m_hDevice, pBuffer, nSize)) : NIVRA_ERR_NOT_INITIALIZED;
}

int32_t CDriverDevice::WriteRegister(uint32_t nAddress, uint32_t nValue) {
    return m_bOpen ? LibLC_WriteRegister(m_hDevice, 0, nAddress, nValue) : NIVRA_ERR_NOT_INITIALIZED;
}

int32_t CDriverPort::Init(CDriverDevice* pDevice, int nPortIndex) {
    if (m_bInit) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverPort::Init", "", "Port in use, nRet[%#x]", NIVRA_ERR_NOT_INITIALIZED);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    if (pDevice == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverPort::Init", "", "pcDevice is null, nRet[%#x]", NIVRA_ERR_PARAMETER);
        return NIVRA_ERR_PARAMETER;
    }
    m_hPort = LibLC_OpenPort(pDevice->Handle(), static_cast<uint32_t>(nPortIndex));
    // Unlike the card and channel opens, this one asks for no further reason: a null handle is
    // reported as in use.
    if (m_hPort == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverPort::Init", "", "InitPort error, nPort[%d], nRet[%#x]", nPortIndex,
                  NIVRA_ERR_IN_USE);
        return NIVRA_ERR_IN_USE;
    }
    m_nPortIndex = nPortIndex;
    m_bInit = true;
    return 0;
}

// The port index is kept, so PortIndex still gives the last opened port's index afterwards, while
// Handle gives null.
void CDriverPort::DeInit() {
    if (m_hPort != nullptr) LibLC_ClosePort(m_hPort);
    m_hPort = nullptr;
    m_bInit = false;
}

CDriverChannel::~CDriverChannel() {
    // Tests the handle and not m_bInit: Init can fail after the channel was opened, on the info
    // query or the length check, and the channel must still be freed.
    if (m_hChannel != nullptr) LibLC_FreeChannel(m_hChannel);
}

int32_t CDriverChannel::Init(CDriverPort* pPort, bool bAsync) {
    if (m_bInit) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverChannel::Init", "", "Instance has been initialized");
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    if (pPort == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverChannel::Init", "", "Param error, pcPort[%p]", static_cast<void*>(pPort));
        return NIVRA_ERR_PARAMETER;
    }
    int nOnTheWay = 0;
    {
        const CLCRequestBound open;
        m_hChannel = LibLC_InitChannel(pPort->Handle(), bAsync);
        nOnTheWay = CLCRequestBound::FailedRequestStatus();
    }
    if (m_hChannel == nullptr) {
        const int32_t nRet = OpenFailure(nOnTheWay);
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverChannel::Init", "",
                  "Init LC Channel error, hPort[%p], bAsync[%d], nRet[%#x]", pPort->Handle(), bAsync ? 1 : 0, nRet);
        return nRet;
    }
    m_pPort = pPort;
    uint32_t config[4] = {};
    const int nRet = LibLC_ControlChannel(m_hChannel, LIBLC_CHANNEL_GET_INFO, config, sizeof config);
    if (nRet != 0) {
        const int32_t nStatus = MapLibLCError(nRet);
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverChannel::Init", "", "Get Channel config error, nRet[%#x]", nStatus);
        return nStatus;
    }
    // Checked before anything is stored: lengths of 1024 and 1048576 pass, 1023 and 1048577 fail
    // with NIVRA_ERR_DRIVER.
    if (!TransferLengthUsable(config[1])) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverChannel::Init", "",
                  "Channel maximum transfer length[%u] out of range, nRet[%#x]", config[1], NIVRA_ERR_DRIVER);
        return NIVRA_ERR_DRIVER;
    }
    StoreConfig(config);
    // Set last, so that the transfers and GetMaxPacketSize, which test it, work only with a stored
    // configuration.
    m_bInit = true;
    return 0;
}

bool CDriverChannel::TransferLengthUsable(uint32_t nLength) {
    return nLength >= LC_MIN_TRANSFER_LENGTH && nLength <= LC_MAX_TRANSFER_LENGTH;
}

void CDriverChannel::StoreConfig(const uint32_t* pConfig) {
    m_config[0] = pConfig[0];
    m_config[1] = pConfig[1];
    m_config[2] = pConfig[2];
    // The fourth word is kept as 0, whatever the driver reported.
    m_config[3] = 0;
}

// The upper limit on accepted lengths keeps the cast positive; before Init the answer is -1, which
// is no length.
int32_t CDriverChannel::GetMaxPacketSize() const { return m_bInit ? static_cast<int32_t>(m_config[1].load()) : -1; }

int32_t CDriverChannel::Write(const void* pData, int32_t nLength, uint32_t nTimeoutMs) {
    if (!m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    if (pData == nullptr || nLength > GetMaxPacketSize()) return NIVRA_ERR_PARAMETER;
    const int64_t nStart = GetTickCountMs();
    const int nRet = LibLC_WriteChannel(m_hChannel, pData, nLength, nTimeoutMs);
    // Noted before the result is looked at, so a slow write that failed is logged too.
    NoteWriteTime(GetTickCountMs() - nStart);
    return MapLibLCError(nRet);
}

void CDriverChannel::NoteWriteTime(int64_t nUsedMs) const {
    if (nUsedMs > 50)
        NIVRA_LOG(NIVRA_LOG_WARNING, "CDriverChannel::Write", "", "Write channel using %ld ms",
                  static_cast<long>(nUsedMs));
}

int32_t CDriverChannel::WriteRead(const void* pData, int32_t nLength, void* pBuffer, int32_t* pnSize,
                                  int32_t* pnReadStatus, uint32_t nTimeoutMs) {
    if (!m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    if (pData == nullptr || nLength > GetMaxPacketSize() || pBuffer == nullptr || pnSize == nullptr ||
        *pnSize > GetMaxPacketSize() || pnReadStatus == nullptr)
        return NIVRA_ERR_PARAMETER;
    // Goes in as the buffer's size and comes back as the read's byte count or negative status,
    // which ReadResult splits into *pnReadStatus and *pnSize.
    int nRead = *pnSize;
    uint32_t nWriteMs = 0;
    const int nRet = LibLC_WriteReadChannel(m_hChannel, pData, nLength, pBuffer, &nRead, nTimeoutMs, &nWriteMs);
    // The library reports the write's own time, because timing the whole call would include the
    // wait for the answer.
    NoteWriteTime(nWriteMs);
    *pnReadStatus = ReadResult(nRead, pnSize);
    return MapLibLCError(nRet);
}

int32_t CDriverChannel::Read(void* pBuffer, int32_t* pnSize, uint32_t nTimeoutMs) {
    if (!m_bInit) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverChannel::Read", "", "DriverChannel not initialized, nRet[%#x]",
                  NIVRA_ERR_NOT_INITIALIZED);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    if (pBuffer == nullptr || pnSize == nullptr || *pnSize > GetMaxPacketSize()) return NIVRA_ERR_PARAMETER;
    // The library gives count or error in one number: 12 becomes status 0 with *pnSize 12.
    return ReadResult(LibLC_ReadChannel(m_hChannel, pBuffer, *pnSize, nTimeoutMs), pnSize);
}

int32_t CDriverChannel::ReadResult(int nRead, int32_t* pnSize) {
    *pnSize = nRead > 0 ? nRead : 0;
    if (nRead > 0) return 0;
    // An empty read needs its own status: MapLibLCError(0) would give 0, which stands for success.
    return nRead == 0 ? NIVRA_ERR_NO_DATA : MapLibLCError(nRead);
}

int32_t CDriverChannel::ReadAsync(void* pBuffer, int32_t* pnSize, uint32_t nTimeoutMs) {
    if (!m_bInit) return NIVRA_ERR_NOT_INITIALIZED;
    if (pBuffer == nullptr || pnSize == nullptr || *pnSize > GetMaxPacketSize()) return NIVRA_ERR_PARAMETER;
    const int nRet = LibLC_ReadChannelAsync(m_hChannel, pBuffer, pnSize, nTimeoutMs);
    // Any non-negative library result becomes 0; unlike Write, this returns no byte count.
    if (nRet >= 0) return 0;
    *pnSize = 0;
    return MapLibLCError(nRet);
}

int32_t CDriverChannel::CancelRead() {
    return m_bInit ? MapLibLCError(LibLC_CancelRead(m_hChannel)) : NIVRA_ERR_NOT_INITIALIZED;
}

// pConfig must hold four words, 16 bytes. The stored words change only at the end, so each earlier
// return leaves the limit that transfers are checked against as it was.
int32_t CDriverChannel::SetConfig(uint32_t* pConfig) {
    if (m_hChannel == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    if (pConfig == nullptr) return NIVRA_ERR_PARAMETER;
    int nRet = LibLC_ControlChannel(m_hChannel, LIBLC_CHANNEL_SET_CONFIG, pConfig, 4 * sizeof(uint32_t));
    if (nRet != 0) return MapLibLCError(nRet);
    // The channel's own words are refreshed: its maximum transfer length may have changed.
    uint32_t config[4] = {};
    nRet = LibLC_ControlChannel(m_hChannel, LIBLC_CHANNEL_GET_INFO, config, sizeof config);
    if (nRet != 0) return MapLibLCError(nRet);
    // A length no buffer of this channel's users was made for keeps the old configuration.
    if (!TransferLengthUsable(config[1])) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverChannel::SetConfig", "",
                  "Channel maximum transfer length[%u] out of range, nRet[%#x]", config[1], NIVRA_ERR_DRIVER);
        return NIVRA_ERR_DRIVER;
    }
    StoreConfig(config);
    return 0;
}

// On failure the three outputs are left as they were, so they mean something only when the result
// is 0.
int32_t CDriverChannel::GetProcessInfo(uint32_t* pnCount, uint32_t* pnMax, bool* pbAllowed) {
    if (!m_bInit || m_hChannel == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    uint32_t words[7] = {};
    const int nRet = LibLC_ControlChannel(m_hChannel, LIBLC_CHANNEL_PROCESS_INFO, words, sizeof words);
    if (nRet != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CDriverChannel::GetProcessInfo", "", "LibLC_ControlChannel error, nRet[%#x]", nRet);
        return nRet;
    }
    *pnCount = words[0];
    *pnMax = words[1];
    *pbAllowed = words[2] != 0;
    return 0;
}
