// The producer's view of the card driver library: the process-wide card list, an open card, one
// of its ports and a data channel on a port, with the library's statuses turned into the
// producer's internal ones.
#pragma once

#include "LibLightController/LibLightController.h"

#include <atomic>
#include <cstdint>

const int32_t NIVRA_ERR_IN_USE = static_cast<int32_t>(0x80000028);
const int32_t NIVRA_ERR_IO = static_cast<int32_t>(0x80000026);
const int32_t NIVRA_ERR_ACCESS = static_cast<int32_t>(0x80000046);
const int32_t NIVRA_ERR_BUSY = static_cast<int32_t>(0x80000047);
const int32_t NIVRA_ERR_TIMEOUT = static_cast<int32_t>(0x80000048);
const int32_t NIVRA_ERR_DRIVER = static_cast<int32_t>(0x8000004A);
// A channel's maximum transfer length sizes the buffers of its users: a GenCP frame needs 1024
// bytes, and more than a mebibyte is no driver's answer.
const uint32_t LC_MIN_TRANSFER_LENGTH = 1024;
const uint32_t LC_MAX_TRANSFER_LENGTH = 1u << 20;
const int32_t NIVRA_ERR_UNSUPPORTED_CALL = static_cast<int32_t>(0x80000021);
const int32_t NIVRA_ERR_NO_DATA = static_cast<int32_t>(0x800000FE);

int32_t MapLibLCError(int nLibStatus);

class CDriverLib {
public:
    int32_t Init();
    // The card count of a new enumeration, negative when it failed, 0 without a card list.
    int32_t UpdateDeviceList();
    LC_CARD_ENTRY* GetDevice(int nIndex) const;
    void DeInit();

private:
    bool m_bInit = false;
    LC_CARD_ENTRY* m_pFirst = nullptr;
    int32_t m_nCount = 0;
};

class CDriverDevice {
public:
    int32_t Init(LC_CARD_ENTRY* pCard);
    void DeInit();
    uint32_t GetDriverVersion();
    int32_t GetDriverInfoString(char* pBuffer, uint32_t nSize);
    int32_t WriteRegister(uint32_t nAddress, uint32_t nValue);
    LIBLC_DEVICE Handle() const { return m_hDevice; }

private:
    void SetDriverLogLevel();

    bool m_bOpen = false;
    LIBLC_DEVICE m_hDevice = nullptr;
};

class CDriverPort {
public:
    int32_t Init(CDriverDevice* pDevice, int nPortIndex);
    void DeInit();
    LIBLC_PORT Handle() const { return m_hPort; }
    int PortIndex() const { return m_nPortIndex; }

private:
    bool m_bInit = false;
    int m_nPortIndex = -1;
    LIBLC_PORT m_hPort = nullptr;
};

class CDriverChannel {
public:
    virtual ~CDriverChannel();
    int32_t Init(CDriverPort* pPort, bool bAsync);
    int32_t GetMaxPacketSize() const;
    // Bytes written (0 or more) or a status.
    int32_t Write(const void* pData, int32_t nLength, uint32_t nTimeoutMs);
    int32_t Read(void* pBuffer, int32_t* pnSize, uint32_t nTimeoutMs);
    // Write, and a Read issued behind it without waiting for the write: one way to the driver and
    // back for a command and its answer. Returns what Write returns; the read's status goes to
    // *pnReadStatus and its size to *pnSize as Read gives them. A write that fails or writes nothing
    // withdraws the read (-1012, size 0).
    int32_t WriteRead(const void* pData, int32_t nLength, void* pBuffer, int32_t* pnSize, int32_t* pnReadStatus,
                      uint32_t nTimeoutMs);
    int32_t ReadAsync(void* pBuffer, int32_t* pnSize, uint32_t nTimeoutMs);
    int32_t CancelRead();
    int32_t SetConfig(uint32_t* pConfig);
    int32_t GetProcessInfo(uint32_t* pnCount, uint32_t* pnMax, bool* pbAllowed);

private:
    static bool TransferLengthUsable(uint32_t nLength);
    void NoteWriteTime(int64_t nUsedMs) const;
    // A library read's result: 0 and its size, or the status and size 0.
    static int32_t ReadResult(int nRead, int32_t* pnSize);
    void StoreConfig(const uint32_t* pConfig);

    CDriverPort* m_pPort = nullptr;
    // Changed by SetConfig while other threads' transfers read the maximum transfer length.
    std::atomic<uint32_t> m_config[4] = {};
    LIBLC_CHANNEL m_hChannel = nullptr;
    bool m_bInit = false;
};
