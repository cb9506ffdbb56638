// The UDP socket through which the log writer hands each line to the local log receiver.
#pragma once

#include "Tools/ZorbThread.h"

#include <cstdint>

// The top bit makes each of these negative once cast to int32_t: 0x80000003 becomes -2147483645,
// so none of them can collide with a status of 0.
const int32_t UDP_ERR_NOT_OPEN = static_cast<int32_t>(0x80000003);
const int32_t UDP_ERR_ADDRESS = static_cast<int32_t>(0x80000004);
const int32_t UDP_ERR_CREATE = static_cast<int32_t>(0x80000500);
const int32_t UDP_ERR_BIND = static_cast<int32_t>(0x80000501);
const int32_t UDP_ERR_HOST_NAME = static_cast<int32_t>(0x80000503);
const int32_t UDP_ERR_SEND = static_cast<int32_t>(0x80000504);
const int32_t UDP_ERR_WAIT = static_cast<int32_t>(0x80000506);
const int32_t UDP_ERR_TIMEOUT = static_cast<int32_t>(0x80000507);

const uint32_t UDP_LOOPBACK_ADDRESS = 0x7F000001;
const uint32_t UDP_NO_ADDRESS = 0xFFFFFFFF;

// Addresses are IPv4 in host byte order.
struct UDP_SEND_REQUEST {
    const void* pData;
    uint32_t nLength;
    uint32_t nDestAddress;
    uint16_t nDestPort;
    bool bWaitTimeout;
    uint32_t nTimeoutUs;
    int32_t nStatus;
};

class CUdpWorkModule {
public:
    CUdpWorkModule(uint32_t nLocalAddress, uint16_t nLocalPort, uint32_t nScratchSize);
    ~CUdpWorkModule();
    // A copy would carry the same descriptor number and scratch pointer, leaving two objects on
    // one socket and one buffer.
    CUdpWorkModule(const CUdpWorkModule&) = delete;
    CUdpWorkModule& operator=(const CUdpWorkModule&) = delete;

    int32_t CreateSocket(uint32_t nLocalAddress);
    int32_t BindSocket(uint16_t nPort);
    int32_t Send(UDP_SEND_REQUEST* pstRequest);
    int32_t GetSetupStatus() const { return m_nSetupStatus; }
    uint16_t GetLocalPort() const { return m_nLocalPort; }

private:
    int32_t Writen(const void* pData, uint32_t* pnLength, uint32_t nAddress, uint16_t nPort);
    int32_t WritenTimeOut(const void* pData, uint32_t* pnLength, uint32_t nAddress, uint16_t nPort,
                          uint32_t nTimeoutUs);
    bool IsOwnAddress(uint32_t nAddress) const;

    // Valid descriptors start at 0, so -1 and not 0 stands for having no socket.
    int m_nSocket = -1;
    uint32_t m_nLocalAddress = UDP_NO_ADDRESS;
    uint16_t m_nLocalPort = 0;
    // The array does not grow, so m_nHostAddressCount must stay at or below 32.
    uint32_t m_anHostAddresses[32] = {};
    uint32_t m_nHostAddressCount = 0;
    ZORB_LOCK m_lock;
    char* m_pScratch = nullptr;
    int32_t m_nSetupStatus = 0;
};

// Sends through a module; a null module answers the invalid-handle status.
int32_t UdpSend(CUdpWorkModule* pModule, UDP_SEND_REQUEST* pstRequest);
