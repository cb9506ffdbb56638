// The one seam between the card driver library and the card's kernel driver: listing the card
// interfaces, opening them and running one control request at a time on a handle. Only the card
// driver library calls it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

typedef intptr_t LC_HANDLE;
const LC_HANDLE LC_INVALID_HANDLE = -1;
const uint32_t LC_WAIT_FOREVER = 0xFFFFFFFF;

struct LC_INTERFACE_INFO {
    std::string path;
    std::string description;
    uint32_t nDeviceInstance = 0;
};

// The record of one request in flight, through which another thread may abort it. The link
// guards its fields with its own lock.
struct LC_IO_REQUEST {
    bool bPending = false;
    bool bCancelled = false;
};

// One request of a pair (ILCDriverLink::ControlPair): what goes in and out, then how it ended, the
// bytes returned and how long its answer took.
struct LC_CONTROL_CALL {
    uint32_t nCode = 0;
    const void* pIn = nullptr;
    uint32_t nInSize = 0;
    void* pOut = nullptr;
    uint32_t nOutSize = 0;
    uint32_t nTimeoutMs = 0;
    int nStatus = 0;
    uint32_t nReturned = 0;
    uint32_t nElapsedMs = 0;
};

class ILCDriverLink {
public:
    virtual ~ILCDriverLink() = default;
    // The present card interfaces; 0 or more, or a negative library status when the listing fails.
    virtual int ListInterfaces(std::vector<LC_INTERFACE_INFO>& interfaces) = 0;
    // Exclusive open of one interface path; 0 with the handle, or a negative library status.
    virtual int Open(const char* pPath, LC_HANDLE* phDevice) = 0;
    virtual void Close(LC_HANDLE hDevice) = 0;
    // One control request, waiting at most nTimeoutMs (LC_WAIT_FOREVER: no limit), a transfer also
    // the way back of the answer with which the driver ends it. 0 with the bytes returned; -7 when
    // it timed out (nothing of the request touches the caller's memory after the return); -14 when
    // Cancel aborted it, also while it was still reaching the driver; another negative library
    // status when the driver refused it.
    virtual int Control(LC_HANDLE hDevice, uint32_t nCode, const void* pIn, uint32_t nInSize, void* pOut,
                        uint32_t nOutSize, uint32_t* pnReturned, uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest) = 0;
    // Aborts the request and waits until it has ended: 0; -5 when nothing was pending on it.
    virtual int Cancel(LC_HANDLE hDevice, LC_IO_REQUEST* pRequest) = 0;
    // Two requests, the second issued behind the first without waiting for the first's answer, where
    // the driver allows it: both then cost one way to the driver and back. The second stands only
    // when the first succeeded with bytes returned; otherwise it is withdrawn and ends -14. Neither
    // can be cancelled. This default runs them one after the other.
    virtual void ControlPair(LC_HANDLE hDevice, LC_CONTROL_CALL& first, LC_CONTROL_CALL& second);
};

// Milliseconds since start, for a pair's records.
uint32_t LC_ElapsedMs(std::chrono::steady_clock::time_point start);

// The link the library uses: the system's driver, or the one set here (null restores the
// system's). Without a driver service the system's link lists no card.
void LibLC_SetDriverLink(ILCDriverLink* pLink);
ILCDriverLink* LibLC_GetDriverLink();
// The driver of this platform (LCSocketLink.cpp).
ILCDriverLink* LC_SystemDriverLink();
