// The driver link on this platform: the card driver is a local service on a Unix socket
// ($NIVRA_LC_DRIVER_SOCKET, else /run/nivra-lc/driver.sock). Without the service no card is found.
#pragma once

#include <cstddef>
#include <cstdint>

// Requests on the driver socket: a fixed header, then the input bytes.
enum LC_WIRE_OP : uint32_t {
    LC_WIRE_LIST = 1,
    LC_WIRE_OPEN = 2,
    LC_WIRE_CLOSE = 3,
    LC_WIRE_CONTROL = 4,
    LC_WIRE_SIMULATOR = 5,
    // Two control requests as one: the input is both requests whole (header and input bytes), the
    // answer's body both answers whole. The second runs only when the first succeeded with bytes
    // returned; otherwise it is answered -14 unrun.
    LC_WIRE_CONTROL_PAIR = 6
};

struct LC_WIRE_REQUEST {
    uint32_t nOp;
    uint32_t nCode;
    int64_t nHandle;
    uint32_t nTimeoutMs;
    uint32_t nInSize;
    uint32_t nOutSize;
    uint32_t nReserved;
};

struct LC_WIRE_RESPONSE {
    int32_t nStatus;
    uint32_t nReturned;
    uint32_t nOutSize;
    // How long the driver took over the request, in milliseconds (told within a pair's answer).
    uint32_t nElapsedMs;
};

const char* LC_DriverSocketPath();

// Around a fork: the connections are held still while the process is copied; the child forgets
// the parent's, idle or in use, so it never reads an answer meant for the parent.
void LC_SocketLinkForkPrepare();
void LC_SocketLinkForkParent();
void LC_SocketLinkForkChild();

// Whether a request's success leaves something open in the driver until it is given back: a card's
// handle or a channel. Everything else ends in the driver by itself or only sets a value.
bool LC_WireRequestOpens(uint32_t nOp, uint32_t nCode);

// A whole message on a driver socket: all bytes sent, so the other side wakes once for the whole.
bool LC_WireSendAll(int fd, const void* pData, size_t nSize);
