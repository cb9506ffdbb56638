/*
 * Sends datagrams over one IPv4 UDP socket. The constructor collects the host's own addresses,
 * then opens and binds the socket, keeping any failure in m_nSetupStatus because it cannot return
 * one. Send takes the lock and goes through Writen, directly or after WritenTimeOut has waited for
 * the socket to become writable. Addresses and ports are passed in host byte order and converted
 * in MakeAddress.
 */
#include "Logger/UdpWorkModule.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {
// Upper bound for the scratch buffer: 1 << 20 is 1,048,576 bytes, whatever larger size is asked
// for.
const uint32_t kMaxScratchSize = 1 << 20;
const int kReceiveBufferSize = 0xA00000;

sockaddr_in MakeAddress(uint32_t nAddress, uint16_t nPort) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(nAddress);
    address.sin_port = htons(nPort);
    return address;
}
}  // namespace

CUdpWorkModule::CUdpWorkModule(uint32_t nLocalAddress, uint16_t nLocalPort, uint32_t nScratchSize)
    : m_nLocalPort(nLocalPort) {
    ZORB_InitLock(&m_lock);
    m_pScratch = static_cast<char*>(malloc(nScratchSize > kMaxScratchSize ? kMaxScratchSize : nScratchSize));
    char hostName[256] = {};
    if (gethostname(hostName, sizeof(hostName) - 1) != 0) {
        m_nSetupStatus = UDP_ERR_HOST_NAME;
        return;
    }
    // Restricting the lookup to AF_INET is what makes the cast to sockaddr_in below valid.
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* pResults = nullptr;
    // Must run before CreateSocket, which checks the local address against this list. If the
    // lookup fails the list stays empty, and only address 0 or loopback is accepted.
    if (getaddrinfo(hostName, nullptr, &hints, &pResults) == 0) {
        for (addrinfo* pEntry = pResults; pEntry != nullptr && m_nHostAddressCount < 32; pEntry = pEntry->ai_next) {
            m_anHostAddresses[m_nHostAddressCount++] =
                ntohl(reinterpret_cast<sockaddr_in*>(pEntry->ai_addr)->sin_addr.s_addr);
        }
        freeaddrinfo(pResults);
    }
    m_nSetupStatus = CreateSocket(nLocalAddress);
    if (m_nSetupStatus != 0) {
        return;
    }
    // With local port 0 the system picks a free port at bind time; reading the socket's name back
    // stores the real number.
    sockaddr_in bound = {};
    socklen_t nLength = sizeof(bound);
    if (getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&bound), &nLength) == 0) {
        m_nLocalPort = ntohs(bound.sin_port);
    }
}

// Taking the lock waits for a Send in progress before the socket and buffer go away. No new call
// may start once destruction has begun, as the lock itself is destroyed last.
CUdpWorkModule::~CUdpWorkModule() {
    ZORB_Lock(&m_lock);
    if (m_nSocket >= 0) {
        close(m_nSocket);
        m_nSocket = -1;
    }
    free(m_pScratch);
    m_pScratch = nullptr;
    ZORB_Unlock(&m_lock);
    ZORB_DestroyLock(&m_lock);
}

bool CUdpWorkModule::IsOwnAddress(uint32_t nAddress) const {
    for (uint32_t i = 0; i < m_nHostAddressCount; ++i) {
        if (m_anHostAddresses[i] == nAddress) {
            return true;
        }
    }
    return false;
}

// An open socket already set to this address is kept; otherwise the old one is closed and
// replaced. The port comes from m_nLocalPort.
int32_t CUdpWorkModule::CreateSocket(uint32_t nLocalAddress) {
    if (m_nSocket >= 0 && m_nLocalAddress == nLocalAddress) {
        return 0;
    }
    // Address 0 binds to all interfaces; other than that and loopback, only an address of this
    // host can be bound.
    if (nLocalAddress != 0 && nLocalAddress != UDP_LOOPBACK_ADDRESS && !IsOwnAddress(nLocalAddress)) {
        return UDP_ERR_ADDRESS;
    }
    m_nLocalAddress = nLocalAddress;
    ZORB_Lock(&m_lock);
    if (m_nSocket >= 0) {
        close(m_nSocket);
    }
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started by exec.
    m_nSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ZORB_Unlock(&m_lock);
    if (m_nSocket < 0) {
        return UDP_ERR_CREATE;
    }
    const int nOn = 1;
    // SO_REUSEADDR has to be set before bind to have an effect, and without SO_BROADCAST the
    // system refuses sends to a broadcast address.
    if (setsockopt(m_nSocket, SOL_SOCKET, SO_BROADCAST, &nOn, sizeof(nOn)) != 0 ||
        setsockopt(m_nSocket, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn)) != 0) {
        return UDP_ERR_CREATE;
    }
    int nBufferSize = 0;
    socklen_t nOptionLength = sizeof(nBufferSize);
    if (getsockopt(m_nSocket, SOL_SOCKET, SO_RCVBUF, &nBufferSize, &nOptionLength) != 0) {
        printf("get recv socket opt fail errcode = [%d]\n", errno);
    }
    // A bigger receive buffer is only a wish: the system may limit it, and a failure is printed
    // without stopping the setup.
    if (setsockopt(m_nSocket, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferSize, sizeof(kReceiveBufferSize)) != 0) {
        printf("set recv socket opt fail errcode = [%d]\n", errno);
    }
    nOptionLength = sizeof(nBufferSize);
    if (getsockopt(m_nSocket, SOL_SOCKET, SO_RCVBUF, &nBufferSize, &nOptionLength) != 0) {
        printf("get recv socket opt fail errcode = [%d]\n", errno);
    }
    return BindSocket(m_nLocalPort);
}

int32_t CUdpWorkModule::BindSocket(uint16_t nPort) {
    if (m_nSocket < 0) {
        return UDP_ERR_NOT_OPEN;
    }
    const sockaddr_in address = MakeAddress(m_nLocalAddress, nPort);
    if (bind(m_nSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return UDP_ERR_BIND;
    }
    return 0;
}

// pnLength carries the size in and the number of bytes sent out; on failure it keeps the caller's
// value. A length of zero is refused with the same code as a closed socket.
int32_t CUdpWorkModule::Writen(const void* pData, uint32_t* pnLength, uint32_t nAddress, uint16_t nPort) {
    if (m_nSocket < 0 || *pnLength == 0) {
        return UDP_ERR_NOT_OPEN;
    }
    const sockaddr_in destination = MakeAddress(nAddress, nPort);
    const ssize_t nSent = sendto(m_nSocket, pData, *pnLength, MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&destination), sizeof(destination));
    if (nSent < 0) {
        return UDP_ERR_SEND;
    }
    *pnLength = static_cast<uint32_t>(nSent);
    return 0;
}

// Waits at most nTimeoutUs for room to send, then sends through Writen.
int32_t CUdpWorkModule::WritenTimeOut(const void* pData, uint32_t* pnLength, uint32_t nAddress, uint16_t nPort,
                                      uint32_t nTimeoutUs) {
    if (m_nSocket < 0 || *pnLength == 0) {
        return UDP_ERR_NOT_OPEN;
    }
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(m_nSocket, &writable);
    // timeval needs its microseconds below one million: 2,500,000 becomes 2 s and 500,000 us.
    timeval limit = {static_cast<time_t>(nTimeoutUs / 1000000), static_cast<suseconds_t>(nTimeoutUs % 1000000)};
    const int nReady = select(m_nSocket + 1, nullptr, &writable, nullptr, &limit);
    if (nReady < 0) {
        return UDP_ERR_WAIT;
    }
    if (nReady == 0) {
        return UDP_ERR_TIMEOUT;
    }
    if (!FD_ISSET(m_nSocket, &writable)) {
        return 0;
    }
    return Writen(pData, pnLength, nAddress, nPort);
}

// The lock keeps the socket open for the whole send and lets one sender in at a time, so a waiting
// send also holds up the others for as long as its timeout.
int32_t CUdpWorkModule::Send(UDP_SEND_REQUEST* pstRequest) {
    if (pstRequest == nullptr) {
        return UDP_ERR_ADDRESS;
    }
    ZORB_Lock(&m_lock);
    // nStatus reports how the setup went, while the return value reports this send.
    pstRequest->nStatus = m_nSetupStatus;
    const int32_t nResult =
        pstRequest->bWaitTimeout
            ? WritenTimeOut(pstRequest->pData, &pstRequest->nLength, pstRequest->nDestAddress, pstRequest->nDestPort,
                            pstRequest->nTimeoutUs)
            : Writen(pstRequest->pData, &pstRequest->nLength, pstRequest->nDestAddress, pstRequest->nDestPort);
    ZORB_Unlock(&m_lock);
    return nResult;
}

// Lets callers pass a null module: they get the lowest 32-bit value back instead of a crash.
int32_t UdpSend(CUdpWorkModule* pModule, UDP_SEND_REQUEST* pstRequest) {
    if (pModule == nullptr) {
        return static_cast<int32_t>(0x80000000);
    }
    return pModule->Send(pstRequest);
}
