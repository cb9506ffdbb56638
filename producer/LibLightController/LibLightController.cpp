/*
 * Carries out the library's calls by turning them into control requests on the driver link.
 * Control runs from an enumerated card entry to a device context, from that to a port, and from
 * the port to a channel; each context copies the driver handle, so the device has to be closed
 * last. Calls check the context's tag, pack little-endian records on the stack and hand them to
 * LCDeviceIoControl or ControlPair. Data buffers travel as addresses inside those records. The
 * card list, the debug level and the last status are shared by the whole process, and the list
 * changes under its own lock.
 */
#include "LibLightController/LibLightController.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Each context starts with one of these values, set only once the context is complete and zeroed
// when it is closed. The lookups DeviceOf, PortOf and ChannelOf compare it, so a handle of one
// kind passed as another is refused.
const uint32_t TAG_DEVICE = 48;
const uint32_t TAG_PORT = 16;
const uint32_t TAG_CHANNEL = 52;
// Used for the requests whose caller has no say in the waiting time, and in place of a caller's
// time-out of 0.
const uint32_t CONTROL_TIMEOUT_MS = 5000;

// Owns the driver handle: LibLC_CloseDevice gives it back. nPortCount is copied from the card
// entry at opening, so a later enumeration does not change which ports may be opened.
struct DEVICE_CONTEXT {
    uint32_t nTag;
    LC_HANDLE hDevice;
    uint32_t nPortCount;
};

// Exists in this process alone; the driver is not told of an opened port. The handle is a copy of
// the device's and is not closed with the port.
struct PORT_CONTEXT {
    uint32_t nTag;
    LC_HANDLE hDevice;
    uint16_t nPortIndex;
};

// Made with new and destroyed with delete, unlike the two contexts above, because the mutex and
// the list need their constructors and destructors run.
struct CHANNEL_CONTEXT {
    uint32_t nTag;
    LC_HANDLE hDevice;
    uint16_t nPortIndex;
    uint16_t nChannel;
    // Told by the driver when the channel is opened. Writes longer than this are refused here;
    // read sizes are not compared with it.
    uint32_t nMaxTransfer;
    // Fixed when the channel is made. Without it LibLC_ReadChannelAsync and LibLC_CancelRead
    // refuse the channel.
    bool bAsync;
    // Every asynchronous read in flight has a request of its own, so a cancel reaches each of
    // several readers of the channel.
    std::mutex readsLock;
    // Points at requests on the stacks of the reading threads, so an entry has to be gone before
    // its reader returns. Touched only under readsLock.
    std::list<LC_IO_REQUEST*> reads;
};

// Written by every thread that calls the library: the event and upgrade threads among them.
std::atomic<int> g_nLastStatus{0};
// Runs from 0 to 3. At 0 the messages of this code, which are of level 1 and 2, stay silent.
int g_nDebugLevel = 0;
// One zeroed array of LC_MAX_CARDS entries, allocated by the first enumeration and reused until
// LibLC_FreeDeviceList. The cards present fill it from the front and are chained through pNext.
LC_CARD_ENTRY* g_pstDevList = nullptr;
// Held while the card list changes, never while the driver is asked: a fork takes it, so that the
// child's copy of the list is whole.
std::mutex g_listLock;

// Returns its argument, so a caller can record and return a failure in one statement. Most
// successes do not reset the status: after a call that worked, an older failure may still stand
// here.
int SetStatus(int nStatus) {
    g_nLastStatus = nStatus;
    return nStatus;
}

// Debug lines go to standard error, only up to the chosen debug level.
void LCDebugPrint(int nLevel, int nLine, const char* pFile, const char* pFormat, ...)
    __attribute__((format(printf, 4, 5)));
void LCDebugPrint(int nLevel, int nLine, const char* pFile, const char* pFormat, ...) {
    if (nLevel > g_nDebugLevel) return;
    const char* pSlash = strrchr(pFile, '/');
    char line[512];
    int nPrefix =
        snprintf(line, sizeof line, "[%s]:\t[%s]\t[%04d]\t", "libLC", pSlash != nullptr ? pSlash + 1 : pFile, nLine);
    // The remaining length is computed below as an unsigned size, so a failed or overlong prefix
    // has to stop here; otherwise the subtraction could wrap or the text start past the buffer.
    if (nPrefix < 0 || nPrefix >= static_cast<int>(sizeof line)) return;
    va_list args;
    va_start(args, pFormat);
    // Text that does not fit the rest of the 512 bytes is cut, its newline included. The line is
    // built whole first, so that it goes out in one fputs.
    vsnprintf(line + nPrefix, sizeof line - nPrefix, pFormat, args);
    va_end(args);
    fputs(line, stderr);
}

// Has to be a macro: __LINE__ then gives the line of the message and not that of the printing
// function.
#define LC_DEBUG(level, ...) LCDebugPrint(level, __LINE__, __FILE__, __VA_ARGS__)

bool ValidHandle(LC_HANDLE hDevice) { return hDevice != 0 && hDevice != LC_INVALID_HANDLE; }

// Turns the caller's opaque handle into a context, or null when it is null, of another kind or
// without a driver handle. The tag is read from the memory itself, so the pointer must refer to a
// context that has not been closed yet.
DEVICE_CONTEXT* DeviceOf(LIBLC_DEVICE hDevice) {
    DEVICE_CONTEXT* pContext = static_cast<DEVICE_CONTEXT*>(hDevice);
    if (pContext == nullptr || pContext->nTag != TAG_DEVICE || !ValidHandle(pContext->hDevice)) return nullptr;
    return pContext;
}

PORT_CONTEXT* PortOf(LIBLC_PORT hPort) {
    PORT_CONTEXT* pContext = static_cast<PORT_CONTEXT*>(hPort);
    if (pContext == nullptr || pContext->nTag != TAG_PORT || !ValidHandle(pContext->hDevice)) return nullptr;
    return pContext;
}

CHANNEL_CONTEXT* ChannelOf(LIBLC_CHANNEL hChannel) {
    CHANNEL_CONTEXT* pContext = static_cast<CHANNEL_CONTEXT*>(hChannel);
    if (pContext == nullptr || pContext->nTag != TAG_CHANNEL || !ValidHandle(pContext->hDevice)) return nullptr;
    return pContext;
}

// A caller's 0 means the default and not an endless or empty wait: 0 gives 5000 ms, 200 stays 200.
uint32_t EffectiveTimeout(uint32_t nTimeoutMs) { return nTimeoutMs == 0 ? CONTROL_TIMEOUT_MS : nTimeoutMs; }

// One control request on the driver, waited for at most the time-out.
int LCDeviceIoControl(LC_HANDLE hDevice, uint32_t nCode, const void* pIn, uint32_t nInSize, void* pOut,
                      uint32_t nOutSize, uint32_t* pnReturned, uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest = nullptr) {
    if (!ValidHandle(hDevice)) return LIBLC_ERROR_INVALID_PARAM;
    // Callers that never cancel pass no request, and this one serves for the length of the call.
    // Only a request of the caller's own can be reached from another thread while this call waits.
    LC_IO_REQUEST stLocal;
    // Handed on to the caller only after success. On failure *pnReturned keeps its old value,
    // which is why callers set theirs to 0 first.
    uint32_t nReturned = 0;
    const int nRet = LibLC_GetDriverLink()->Control(hDevice, nCode, pIn, nInSize, pOut, nOutSize, &nReturned,
                                                    nTimeoutMs, pRequest != nullptr ? pRequest : &stLocal);
    if (nRet == LIBLC_ERROR_TIMEOUT)
        LC_DEBUG(1, "WaitForSingleObject timed out, GetLastError: %#x\n", 1460);
    else if (nRet != 0)
        LC_DEBUG(1, "GetOverlappedResult error, ByteReturned: %d, stOverlapped.InternalHigh: %d\n", 0, 0);
    else if (pnReturned != nullptr)
        *pnReturned = nReturned;
    return nRet;
}

// Writes the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
// GetU32 is its inverse.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The last byte is widened to unsigned before the shift, because a value of 0x80 or more shifted
// by 24 would not fit a signed int.
uint32_t GetU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Port in the low 16 bits, channel in the high 16: port 2, channel 5 gives 0x00050002. The
// requests on an open channel name it this way.
uint32_t ChannelAddress(const CHANNEL_CONTEXT* pChannel) {
    return pChannel->nPortIndex | (static_cast<uint32_t>(pChannel->nChannel) << 16);
}

// Describes a transfer without holding its data: the channel address at offset 0, the length at 4
// and the buffer's address at 8 to 15, with zeros in whatever follows. The buffer must therefore
// stay valid until the request has ended.
void BuildTransferRecord(uint8_t* pRecord, const CHANNEL_CONTEXT* pChannel, const void* pBuffer, uint32_t nLength) {
    memset(pRecord, 0, LC_TRANSFER_RECORD_SIZE);
    PutU32(pRecord, ChannelAddress(pChannel));
    PutU32(pRecord + 4, nLength);
    // Widened to 64 bits before it is split, so that the shift by 32 below is also defined where
    // pointers have only 32 bits.
    const uint64_t nAddress = reinterpret_cast<uintptr_t>(pBuffer);
    PutU32(pRecord + 8, static_cast<uint32_t>(nAddress));
    PutU32(pRecord + 12, static_cast<uint32_t>(nAddress >> 32));
}

// Allocates the buffer once and then reuses it, so its address stays the same from one enumeration
// to the next. The text must leave room for the terminating zero; CheckDevicePath makes sure of
// that before anything is stored. False means only that memory ran out.
bool StoreText(char*& pBuffer, const std::string& text) {
    if (pBuffer == nullptr) {
        pBuffer = static_cast<char*>(calloc(LC_PATH_BUFFER_SIZE, 1));
        if (pBuffer == nullptr) return false;
    }
    // An unchanged text is not rewritten, so whoever reads the buffer through an entry does not
    // find it blank for a moment.
    if (text == pBuffer) return true;
    // The copy below brings no terminating zero; it comes from this clearing, which also removes
    // the tail of a longer earlier text.
    memset(pBuffer, 0, LC_PATH_BUFFER_SIZE);
    memcpy(pBuffer, text.data(), text.size());
    return true;
}

// The path and description fit their buffers: 0 or -15.
int CheckDevicePath(const LC_INTERFACE_INFO& info) {
    // The added 1 is the terminating zero: a path of LC_PATH_BUFFER_SIZE - 1 characters is the
    // longest that passes.
    if (info.path.size() + 1 > LC_PATH_BUFFER_SIZE) {
        LC_DEBUG(1, "DevicePath too long, nPathLength[%d], nMaxSupportLength[%d]\n",
                 static_cast<int>(info.path.size() + 1), LC_PATH_BUFFER_SIZE);
        return LIBLC_ERROR_HARDWARE;
    }
    if (info.description.size() + 1 > LC_PATH_BUFFER_SIZE) {
        LC_DEBUG(1, "DeviceDesc too long, nDescLength[%d], nMaxSupportLength[%d]\n",
                 static_cast<int>(info.description.size() + 1), LC_PATH_BUFFER_SIZE);
        return LIBLC_ERROR_HARDWARE;
    }
    return 0;
}

// The card's PCI record, through a handle of its own.
int ReadPciRecord(const std::string& path, uint8_t* pRecord) {
    LC_HANDLE hDevice = 0;
    int nRet = LibLC_GetDriverLink()->Open(path.c_str(), &hDevice);
    if (nRet != 0) {
        LC_DEBUG(1, "Get driver handle error, GetLastError: %#x\n", nRet);
        return nRet;
    }
    nRet = LCDeviceIoControl(hDevice, LC_IOCTL_PCI_INFO, nullptr, 0, pRecord, LC_PCI_RECORD_SIZE, nullptr,
                             CONTROL_TIMEOUT_MS);
    // Closed before the outcome is looked at, so the handle is given back whether the record came
    // or not.
    LibLC_GetDriverLink()->Close(hDevice);
    if (nRet != 0) LC_DEBUG(1, "Get Pci information error, %d\n", nRet);
    return nRet;
}

// Fills and links the card's port entries: with 3 ports, 0 points to 1, 1 to 2, and 2 to null. The
// count must not exceed LC_MAX_PORTS; StoreCard limits it before calling.
int BuildPortList(LC_CARD_ENTRY* pCard) {
    if (pCard->nPortCount == 0) return LIBLC_ERROR_INVALID_PARAM;
    if (pCard->pPortList == nullptr) {
        // Room for the largest count from the start, so a later enumeration that finds more ports
        // on the card in this slot needs no new block.
        pCard->pPortList = static_cast<LC_PORT_ENTRY*>(calloc(LC_MAX_PORTS, sizeof(LC_PORT_ENTRY)));
        if (pCard->pPortList == nullptr) {
            LC_DEBUG(1, "malloc portlist error\n");
            return LIBLC_ERROR_NO_MEM;
        }
    }
    for (uint32_t p = 0; p < pCard->nPortCount; ++p) {
        pCard->pPortList[p].nPortIndex = p;
        pCard->pPortList[p].pCard = pCard;
        pCard->pPortList[p].pNext = p + 1 < pCard->nPortCount ? &pCard->pPortList[p + 1] : nullptr;
    }
    return 0;
}

// One listed card's entry, from what the driver told of it.
int StoreCard(LC_CARD_ENTRY* pCard, const LC_INTERFACE_INFO& info, const uint8_t* pRecord) {
    pCard->nDevInst = info.nDeviceInstance;
    if (!StoreText(pCard->pchDevicePath, info.path) || !StoreText(pCard->pchDeviceDesc, info.description)) {
        LC_DEBUG(1, "Get device path error, %d\n", LIBLC_ERROR_NO_MEM);
        return LIBLC_ERROR_NO_MEM;
    }
    // The record is a run of little-endian fields, read byte by byte so that neither alignment nor
    // host byte order matters.
    pCard->nIdent0 = GetU16(pRecord);
    pCard->nIdent1 = GetU16(pRecord + 2);
    pCard->nLocation = GetU32(pRecord + 4);
    pCard->nIdent2 = GetU16(pRecord + 8);
    pCard->nIdent3 = GetU16(pRecord + 10);
    pCard->nPortCount = GetU16(pRecord + 12);
    pCard->nExtra = GetU16(pRecord + 14);
    // A record that names no ports stands for six. This also keeps BuildPortList from refusing the
    // card, and LibLC_OpenDevice from refusing its entry.
    if (pCard->nPortCount == 0) pCard->nPortCount = 6;
    // A port list holds 32 ports; further ports are not listed.
    if (pCard->nPortCount > LC_MAX_PORTS) pCard->nPortCount = LC_MAX_PORTS;
    const int nRet = BuildPortList(pCard);
    if (nRet != 0) LC_DEBUG(1, "build port list error, %d\n", nRet);
    return nRet;
}

// Zeroes the buffers of entries nFrom..nTo-1, keeping them for later enumerations.
void ClearEntries(int nFrom, int nTo) {
    // An empty or reversed range does nothing, so callers need not compare the counts: with 4 old
    // cards and 2 present, entries 2 and 3 are cleared; with 2 old and 4 present, none. The caller
    // holds g_listLock.
    for (int i = nFrom; i < nTo; ++i) {
        LC_CARD_ENTRY* pCard = &g_pstDevList[i];
        if (pCard->pchDevicePath != nullptr) memset(pCard->pchDevicePath, 0, LC_PATH_BUFFER_SIZE);
        if (pCard->pchDeviceDesc != nullptr) memset(pCard->pchDeviceDesc, 0, LC_PATH_BUFFER_SIZE);
        if (pCard->pPortList != nullptr) memset(pCard->pPortList, 0, LC_MAX_PORTS * sizeof(LC_PORT_ENTRY));
        pCard->pNext = nullptr;
    }
}

// The number of entries the last enumeration chained.
int ChainedCount() {
    int nCount = 0;
    // The loop below counts the head entry in any case, so an empty list has to be recognised by
    // its blank path, which is what ClearEntries leaves. The array must already be allocated.
    if (g_pstDevList[0].pchDevicePath == nullptr || g_pstDevList[0].pchDevicePath[0] == '\0') return 0;
    for (LC_CARD_ENTRY* pCard = g_pstDevList; pCard != nullptr; pCard = pCard->pNext) ++nCount;
    return nCount;
}

}  // namespace

// Resets the status and the debug level only; a card list from earlier enumerations is kept.
int LibLC_Init() {
    g_nLastStatus = 0;
    g_nDebugLevel = 0;
    return 0;
}

// Out-of-range levels are brought to the nearest end: -1 becomes 0, 7 becomes 3.
void LibLC_SetDebugLevel(int nLevel) { g_nDebugLevel = nLevel < 0 ? 0 : (nLevel > 3 ? 3 : nLevel); }

// Returns the number of cards listed or a negative status; finding no card is
// LIBLC_ERROR_NO_DEVICE and not 0. It works in three steps: make sure of the array, gather
// everything from the driver into local storage without the lock, then store it under the lock.
int LibLC_EnumDevices() {
    {
        std::lock_guard<std::mutex> guard(g_listLock);
        if (g_pstDevList == nullptr) {
            // Zeroed memory matters: null pointers in an entry tell StoreText and BuildPortList
            // that its buffers are still to be allocated.
            g_pstDevList = static_cast<LC_CARD_ENTRY*>(calloc(LC_MAX_CARDS, sizeof(LC_CARD_ENTRY)));
            if (g_pstDevList == nullptr) {
                LC_DEBUG(1, "Malloc g_pstDevList failed\n");
                return SetStatus(LIBLC_ERROR_NO_MEM);
            }
        }
    }
    // The driver is asked first; the list then changes in one step under its lock, which the
    // driver's answers never hold up.
    std::vector<LC_INTERFACE_INFO> interfaces;
    const int nListed = LibLC_GetDriverLink()->ListInterfaces(interfaces);
    // The list holds 32 cards; further interfaces are not listed.
    const int nCount = interfaces.size() > LC_MAX_CARDS ? LC_MAX_CARDS : static_cast<int>(interfaces.size());
    uint8_t records[LC_MAX_CARDS][LC_PCI_RECORD_SIZE] = {};
    // The cards whose record came, in the driver's order. A card the driver no longer knows when
    // its record is asked for went away since the list: it alone is left out.
    std::vector<int> present;
    int nFailure = 0;
    // Not entered when the listing failed, and left at the first failure that is not forgiven
    // below.
    for (int i = 0; i < nCount && nListed >= 0 && nFailure == 0; ++i) {
        nFailure = CheckDevicePath(interfaces[i]);
        if (nFailure != 0) LC_DEBUG(1, "Get device path error, %d\n", nFailure);
        // The record goes into the next free slot, not slot i, so that records[k] belongs to
        // interfaces[present[k]]. If card 1 of 0, 1, 2 went away, present is {0, 2} and records[1]
        // holds card 2's record.
        if (nFailure == 0) nFailure = ReadPciRecord(interfaces[i].path, records[present.size()]);
        if (nFailure == 0) present.push_back(i);
        // Only a vanished card is passed over. Any other failure ends the enumeration, and the
        // list is then left unchanged.
        if (nFailure == LIBLC_ERROR_NO_DEVICE) nFailure = 0;
    }
    std::lock_guard<std::mutex> guard(g_listLock);
    // A listing that failed tells nothing of the cards: the entries stay as the last one left them,
    // for the holders of their copies.
    if (nListed < 0) {
        LC_DEBUG(1, "SetupDiEnumDeviceInterfaces error, %#x\n", nListed);
        return SetStatus(nListed);
    }
    if (nFailure != 0) return SetStatus(nFailure);
    // Taken before the entries are stored, because storing rewrites the pNext links that this
    // count follows.
    const int nOldCount = ChainedCount();
    const int nPresent = static_cast<int>(present.size());
    if (nPresent == 0) {
        LC_DEBUG(2, "No Cards found\n");
        ClearEntries(0, nOldCount);
        return SetStatus(LIBLC_ERROR_NO_DEVICE);
    }
    for (int i = 0; i < nPresent; ++i) {
        LC_CARD_ENTRY* pCard = &g_pstDevList[i];
        const int nRet = StoreCard(pCard, interfaces[present[i]], records[i]);
        if (nRet != 0) {
            // Clears the earlier cards and the entries written so far, the half-written one
            // included. With 2 old cards and a failure at i = 3, entries 0 to 3 go; with 5 old
            // cards and a failure at i = 1, entries 0 to 4.
            ClearEntries(0, nOldCount > i + 1 ? nOldCount : i + 1);
            return SetStatus(nRet);
        }
        pCard->pNext = i + 1 < nPresent ? &g_pstDevList[i + 1] : nullptr;
    }
    // Entries left over from an earlier, larger enumeration lose their contents.
    ClearEntries(nPresent, nOldCount);
    return nPresent;
}

// Hands out the library's own array and no copy: null before the first enumeration, rewritten in
// place by later ones and gone after LibLC_FreeDeviceList. The lock covers only the reading of the
// pointer, not the caller's use of the entries.
LC_CARD_ENTRY* LibLC_GetDeviceList() {
    g_nLastStatus = 0;
    std::lock_guard<std::mutex> guard(g_listLock);
    return g_pstDevList;
}

int LibLC_FreeDeviceList() {
    std::lock_guard<std::mutex> guard(g_listLock);
    if (g_pstDevList == nullptr) return 0;
    // Goes through every slot and not just the chained ones, since slots cleared by a smaller
    // enumeration still own their buffers. Slots that were never used hold null, which free
    // ignores.
    for (int i = 0; i < LC_MAX_CARDS; ++i) {
        free(g_pstDevList[i].pPortList);
        free(g_pstDevList[i].pchDevicePath);
        free(g_pstDevList[i].pchDeviceDesc);
    }
    free(g_pstDevList);
    g_pstDevList = nullptr;
    return 0;
}

// Refuses an entry with a blank path, as a cleared one has. Null means failure, with the reason in
// the last status.
LIBLC_DEVICE LibLC_OpenDevice(LC_CARD_ENTRY* pCard) {
    if (pCard == nullptr || pCard->pchDevicePath == nullptr || pCard->pchDevicePath[0] == '\0' ||
        pCard->nPortCount == 0) {
        SetStatus(LIBLC_ERROR_INVALID_PARAM);
        return nullptr;
    }
    // Allocated before the driver is asked, so that running out of memory cannot leave a driver
    // handle open with nobody to close it.
    DEVICE_CONTEXT* pContext = static_cast<DEVICE_CONTEXT*>(calloc(1, sizeof(DEVICE_CONTEXT)));
    if (pContext == nullptr) {
        SetStatus(LIBLC_ERROR_NO_MEM);
        return nullptr;
    }
    const int nRet = LibLC_GetDriverLink()->Open(pCard->pchDevicePath, &pContext->hDevice);
    if (nRet != 0) {
        LC_DEBUG(1, "Get driver handle error, GetLastError: %#x\n", nRet);
        free(pContext);
        SetStatus(nRet);
        return nullptr;
    }
    pContext->nTag = TAG_DEVICE;
    pContext->nPortCount = pCard->nPortCount;
    return pContext;
}

int LibLC_CloseDevice(LIBLC_DEVICE hDevice) {
    DEVICE_CONTEXT* pContext = DeviceOf(hDevice);
    if (pContext == nullptr) {
        LC_DEBUG(1, "Device handle context error\n");
        return SetStatus(LIBLC_ERROR_HANDLE_STATE);
    }
    // Ports and channels opened from this device hold copies of this handle, so they should be
    // finished with first; their later requests would name a closed handle.
    LibLC_GetDriverLink()->Close(pContext->hDevice);
    pContext->nTag = 0;
    free(pContext);
    return 0;
}

// Needs no request to the driver. Indexes start at 0: a card with 4 ports accepts 0 to 3.
LIBLC_PORT LibLC_OpenPort(LIBLC_DEVICE hDevice, uint32_t nPortIndex) {
    DEVICE_CONTEXT* pDevice = DeviceOf(hDevice);
    if (pDevice == nullptr) {
        SetStatus(LIBLC_ERROR_HANDLE_STATE);
        return nullptr;
    }
    if (nPortIndex >= pDevice->nPortCount) {
        SetStatus(LIBLC_ERROR_INVALID_PARAM);
        return nullptr;
    }
    PORT_CONTEXT* pContext = static_cast<PORT_CONTEXT*>(calloc(1, sizeof(PORT_CONTEXT)));
    if (pContext == nullptr) {
        LC_DEBUG(1, "malloc pstPortContext error");
        SetStatus(LIBLC_ERROR_NO_MEM);
        return nullptr;
    }
    pContext->nTag = TAG_PORT;
    pContext->hDevice = pDevice->hDevice;
    pContext->nPortIndex = static_cast<uint16_t>(nPortIndex);
    return pContext;
}

// Releases the context only. Channels made from the port have their own copies of the handle and
// the port index, and go on working.
int LibLC_ClosePort(LIBLC_PORT hPort) {
    PORT_CONTEXT* pContext = PortOf(hPort);
    if (pContext == nullptr) return SetStatus(LIBLC_ERROR_HANDLE_STATE);
    pContext->nTag = 0;
    free(pContext);
    return 0;
}

// Asks the driver for a new channel on the port and keeps what it answers. The context is
// allocated first, so that a channel opened in the driver always has a place to be recorded and
// can be given back by LibLC_FreeChannel.
LIBLC_CHANNEL LibLC_InitChannel(LIBLC_PORT hPort, bool bAsync) {
    PORT_CONTEXT* pPort = PortOf(hPort);
    if (pPort == nullptr) {
        SetStatus(LIBLC_ERROR_HANDLE_STATE);
        return nullptr;
    }
    CHANNEL_CONTEXT* pContext = new (std::nothrow) CHANNEL_CONTEXT{};
    if (pContext == nullptr) {
        LC_DEBUG(1, "malloc pstChannelContext error");
        SetStatus(LIBLC_ERROR_NO_MEM);
        return nullptr;
    }
    // The port index in the low two bytes, zeros where ChannelAddress later puts the channel
    // number, which the driver has yet to choose.
    uint8_t in[4] = {static_cast<uint8_t>(pPort->nPortIndex), static_cast<uint8_t>(pPort->nPortIndex >> 8), 0, 0};
    uint8_t out[LC_OPEN_CHANNEL_RESULT_SIZE] = {};
    const int nRet = LCDeviceIoControl(pPort->hDevice, LC_IOCTL_OPEN_CHANNEL, in, sizeof in, out, sizeof out, nullptr,
                                       CONTROL_TIMEOUT_MS);
    if (nRet != 0) {
        LC_DEBUG(1, "Init Channel error, %d\n", nRet);
        delete pContext;
        SetStatus(nRet);
        return nullptr;
    }
    pContext->nTag = TAG_CHANNEL;
    pContext->hDevice = pPort->hDevice;
    pContext->nPortIndex = pPort->nPortIndex;
    // The answer holds the channel number in its first two bytes and the transfer limit at offset
    // 4.
    pContext->nChannel = GetU16(out);
    pContext->nMaxTransfer = GetU32(out + 4);
    pContext->bAsync = bAsync;
    return pContext;
}

// The context is destroyed even when the driver reports an error, so the handle must not be used
// again after either result. No read may still be running on the channel, because its request is
// listed in this context.
int LibLC_FreeChannel(LIBLC_CHANNEL hChannel) {
    CHANNEL_CONTEXT* pContext = ChannelOf(hChannel);
    if (pContext == nullptr) return SetStatus(LIBLC_ERROR_HANDLE_STATE);
    uint8_t in[4];
    PutU32(in, ChannelAddress(pContext));
    const int nRet = LCDeviceIoControl(pContext->hDevice, LC_IOCTL_FREE_CHANNEL, in, sizeof in, nullptr, 0, nullptr,
                                       CONTROL_TIMEOUT_MS);
    if (nRet != 0) {
        LC_DEBUG(1, "Free channel error, %#x", nRet);
        SetStatus(nRet);
    }
    pContext->nTag = 0;
    delete pContext;
    return nRet;
}

namespace {

// Asks the driver for one record of the channel and hands the caller its first 12 bytes.
template <uint32_t ANSWER_SIZE>
int QueryChannelRecord(const CHANNEL_CONTEXT* pContext, uint32_t nControlCode, int nMinimumSize, const char* pWhat,
                       void* pRecord, int nRecordSize) {
    // Checked before the driver is asked. The minimum may be larger than the 12 bytes copied at
    // the end; the caller's bytes after those stay as they were.
    if (nRecordSize < nMinimumSize) {
        LC_DEBUG(1, "Buffer too small\n");
        return SetStatus(LIBLC_ERROR_OVERFLOW);
    }
    uint8_t address[4];
    PutU32(address, ChannelAddress(pContext));
    uint8_t out[ANSWER_SIZE] = {};
    const int nRet = LCDeviceIoControl(pContext->hDevice, nControlCode, address, sizeof address, out, sizeof out,
                                       nullptr, CONTROL_TIMEOUT_MS);
    if (nRet != 0) {
        // Has to come before the debug line, whose LibLC_GetErrorText reads the last status.
        SetStatus(nRet);
        LC_DEBUG(1, "Get %s of channel %u:%u error, %s\n", pWhat, pContext->nPortIndex, pContext->nChannel,
                 LibLC_GetErrorText());
        return nRet;
    }
    memcpy(pRecord, out, 12);
    return 0;
}

}  // namespace

// Handles the requests about a channel that move no data. The record's layout and smallest size
// depend on nKind, and an unknown kind is answered with LIBLC_ERROR_NOT_SUPPORTED.
int LibLC_ControlChannel(LIBLC_CHANNEL hChannel, int nKind, void* pRecord, int nRecordSize) {
    CHANNEL_CONTEXT* pContext = ChannelOf(hChannel);
    if (pContext == nullptr) return SetStatus(LIBLC_ERROR_HANDLE_STATE);
    if (pRecord == nullptr || nRecordSize <= 0) return SetStatus(LIBLC_ERROR_INVALID_PARAM);
    uint8_t* pWords = static_cast<uint8_t*>(pRecord);
    switch (nKind) {
    case LIBLC_CHANNEL_GET_INFO:
        return QueryChannelRecord<LC_CHANNEL_INFO_SIZE>(pContext, LC_IOCTL_CHANNEL_INFO, 16, "info", pRecord,
                                                        nRecordSize);
    case LIBLC_CHANNEL_SET_CONFIG: {
        if (nRecordSize < 16) {
            LC_DEBUG(1, "Buffer too small\n");
            return SetStatus(LIBLC_ERROR_OVERFLOW);
        }
        uint8_t config[LC_CONFIG_RECORD_SIZE] = {};
        // The channel is taken from the context: the caller's first 8 bytes are not read, and only
        // the words at offsets 8 and 12 are passed on.
        PutU32(config, ChannelAddress(pContext));
        PutU32(config + 8, GetU32(pWords + 8));
        // Port and channel are merged into the caller's word once more, in other places than in
        // ChannelAddress: port 1, channel 2 and a word of 5 give 0x00010205.
        PutU32(config + 12, (static_cast<uint32_t>(pContext->nPortIndex) << 16) |
                                (static_cast<uint32_t>(pContext->nChannel) << 8) | GetU32(pWords + 12));
        const int nRet = LCDeviceIoControl(pContext->hDevice, LC_IOCTL_SET_CHANNEL_CONFIG, config, sizeof config,
                                           nullptr, 0, nullptr, CONTROL_TIMEOUT_MS);
        if (nRet != 0) {
            LC_DEBUG(1, "set channel config error, %#x\n", nRet);
            return SetStatus(nRet);
        }
        return 0;
    }
    case LIBLC_CHANNEL_PROCESS_INFO:
        return QueryChannelRecord<LC_PROCESS_INFO_SIZE>(pContext, LC_IOCTL_PROCESS_INFO,
                                                        static_cast<int>(LC_PROCESS_INFO_SIZE), "device process info",
                                                        pRecord, nRecordSize);
    default: return SetStatus(LIBLC_ERROR_NOT_SUPPORTED);
    }
}

// Returns the number of bytes the driver reports as written, or a negative status. Data over the
// channel's limit is refused whole and not split, so the caller has to divide it. The length is
// known to be positive before it is compared as unsigned.
int LibLC_WriteChannel(LIBLC_CHANNEL hChannel, const void* pData, int nLength, uint32_t nTimeoutMs) {
    CHANNEL_CONTEXT* pContext = ChannelOf(hChannel);
    int nRet = 0;
    if (pContext == nullptr)
        nRet = LIBLC_ERROR_HANDLE_STATE;
    else if (pData == nullptr || nLength <= 0)
        nRet = LIBLC_ERROR_INVALID_PARAM;
    else if (static_cast<uint32_t>(nLength) > pContext->nMaxTransfer)
        nRet = LIBLC_ERROR_OVERFLOW;
    else {
        uint8_t record[LC_TRANSFER_RECORD_SIZE];
        BuildTransferRecord(record, pContext, pData, static_cast<uint32_t>(nLength));
        uint32_t nWritten = 0;
        nRet = LCDeviceIoControl(pContext->hDevice, LC_IOCTL_WRITE, record, sizeof record, nullptr, 0, &nWritten,
                                 EffectiveTimeout(nTimeoutMs));
        if (nRet == 0) return static_cast<int>(nWritten);
        LC_DEBUG(1, "Write Channel error, %#x\n", nRet);
    }
    // Reached by refused arguments and by failed requests alike; success has returned above.
    LC_DEBUG(1, "return error: %d\n", nRet);
    return SetStatus(nRet);
}

// Waits for data and returns its length or a negative status; 0 is a successful read without
// bytes. This read is not listed in the channel, so LibLC_CancelRead does not reach it.
int LibLC_ReadChannel(LIBLC_CHANNEL hChannel, void* pBuffer, int nSize, uint32_t nTimeoutMs) {
    CHANNEL_CONTEXT* pContext = ChannelOf(hChannel);
    if (pContext == nullptr) return SetStatus(LIBLC_ERROR_HANDLE_STATE);
    if (pBuffer == nullptr || nSize <= 0) return SetStatus(LIBLC_ERROR_INVALID_PARAM);
    uint8_t record[LC_TRANSFER_RECORD_SIZE];
    BuildTransferRecord(record, pContext, pBuffer, static_cast<uint32_t>(nSize));
    uint32_t nRead = 0;
    // No output buffer is passed: the place for the data is named inside the record, and only the
    // count comes back here.
    const int nRet = LCDeviceIoControl(pContext->hDevice, LC_IOCTL_READ, record, sizeof record, nullptr, 0, &nRead,
                                       EffectiveTimeout(nTimeoutMs));
    if (nRet != 0) {
        LC_DEBUG(1, "Read socket error, %#x\n", nRet);
        return SetStatus(nRet);
    }
    // The driver's count is believed only up to the buffer it was given.
    return static_cast<int>(std::min(nRead, static_cast<uint32_t>(nSize)));
}

// Sends a write and the read of its answer to the link as one pair. The two outcomes come back
// separately: the write's as the return value, the read's in *pnSize, as a length or a negative
// status.
int LibLC_WriteReadChannel(LIBLC_CHANNEL hChannel, const void* pData, int nLength, void* pBuffer, int* pnSize,
                           uint32_t nTimeoutMs, uint32_t* pnWriteMs) {
    CHANNEL_CONTEXT* pContext = ChannelOf(hChannel);
    int nRet = 0;
    if (pContext == nullptr)
        nRet = LIBLC_ERROR_HANDLE_STATE;
    else if (pData == nullptr || nLength <= 0 || pBuffer == nullptr || pnSize == nullptr || *pnSize <= 0)
        nRet = LIBLC_ERROR_INVALID_PARAM;
    else if (static_cast<uint32_t>(nLength) > pContext->nMaxTransfer)
        nRet = LIBLC_ERROR_OVERFLOW;
    if (nRet != 0) {
        // The read never ran, and *pnSize says so, instead of still showing the buffer size as if
        // that much had been read.
        if (pnSize != nullptr) *pnSize = LIBLC_ERROR_CANCELED;
        LC_DEBUG(1, "return error: %d\n", nRet);
        return SetStatus(nRet);
    }
    uint8_t writeRecord[LC_TRANSFER_RECORD_SIZE];
    BuildTransferRecord(writeRecord, pContext, pData, static_cast<uint32_t>(nLength));
    uint8_t readRecord[LC_TRANSFER_RECORD_SIZE];
    // Kept aside because *pnSize is both input and output and is overwritten with the outcome
    // below.
    const uint32_t nBufferSize = static_cast<uint32_t>(*pnSize);
    BuildTransferRecord(readRecord, pContext, pBuffer, nBufferSize);
    LC_CONTROL_CALL write;
    write.nCode = LC_IOCTL_WRITE;
    write.pIn = writeRecord;
    write.nInSize = sizeof writeRecord;
    write.nTimeoutMs = EffectiveTimeout(nTimeoutMs);
    // Both records have the same size and both requests the same time-out, so only the code and
    // the record differ. The time-out is set for each of the two, not for their sum.
    LC_CONTROL_CALL read = write;
    read.nCode = LC_IOCTL_READ;
    read.pIn = readRecord;
    LibLC_GetDriverLink()->ControlPair(pContext->hDevice, write, read);
    // Given whether the write succeeded or failed, but left untouched when the arguments were
    // refused above.
    if (pnWriteMs != nullptr) *pnWriteMs = write.nElapsedMs;
    if (write.nStatus != 0) {
        LC_DEBUG(1, "Write Channel error, %#x\n", write.nStatus);
        LC_DEBUG(1, "return error: %d\n", write.nStatus);
        *pnSize = LIBLC_ERROR_CANCELED;
        return SetStatus(write.nStatus);
    }
    if (read.nStatus != 0) {
        LC_DEBUG(1, "Read socket error, %#x\n", read.nStatus);
        *pnSize = SetStatus(read.nStatus);
    } else
        *pnSize = static_cast<int>(std::min(read.nReturned, nBufferSize));
    // Returned even when the read failed, so a caller has to look at *pnSize as well: 10 bytes
    // written and a read that timed out give 10 here and LIBLC_ERROR_TIMEOUT there.
    return static_cast<int>(write.nReturned);
}

// Blocks the calling thread like LibLC_ReadChannel; what differs is that another thread can end
// the wait through LibLC_CancelRead. Returns 0 or a negative status, with the length in *pnSize,
// which is 0 after a failed request.
int LibLC_ReadChannelAsync(LIBLC_CHANNEL hChannel, void* pBuffer, int* pnSize, uint32_t nTimeoutMs) {
    CHANNEL_CONTEXT* pContext = ChannelOf(hChannel);
    if (pContext == nullptr || !pContext->bAsync) return SetStatus(LIBLC_ERROR_HANDLE_STATE);
    if (pBuffer == nullptr || pnSize == nullptr || *pnSize <= 0) return SetStatus(LIBLC_ERROR_INVALID_PARAM);
    uint8_t record[LC_TRANSFER_RECORD_SIZE];
    const uint32_t nBufferSize = static_cast<uint32_t>(*pnSize);
    BuildTransferRecord(record, pContext, pBuffer, nBufferSize);
    *pnSize = 0;
    uint32_t nRead = 0;
    LC_IO_REQUEST request;
    std::list<LC_IO_REQUEST*>::iterator listed;
    {
        // Held only while the list changes. Keeping it during the wait would block the other
        // readers and the very cancel that should end this read.
        std::lock_guard<std::mutex> guard(pContext->readsLock);
        // The iterator stays valid while other readers add and remove their own entries, so this
        // read can later take out exactly its own.
        listed = pContext->reads.insert(pContext->reads.end(), &request);
    }
    const int nRet = LCDeviceIoControl(pContext->hDevice, LC_IOCTL_READ, record, sizeof record, nullptr, 0, &nRead,
                                       EffectiveTimeout(nTimeoutMs), &request);
    {
        // If a cancel is going through the list, this waits for it to finish. Only then may the
        // request, which lives on this stack, go away.
        std::lock_guard<std::mutex> guard(pContext->readsLock);
        pContext->reads.erase(listed);
    }
    if (nRet != 0) return SetStatus(nRet);
    *pnSize = static_cast<int>(std::min(nRead, nBufferSize));
    return 0;
}

// Asks the link to cancel each listed read; with none in flight it returns 0. It does not wait for
// the reads to end: they return in their own threads.
int LibLC_CancelRead(LIBLC_CHANNEL hChannel) {
    CHANNEL_CONTEXT* pContext = ChannelOf(hChannel);
    if (pContext == nullptr || !pContext->bAsync) {
        LC_DEBUG(1, "Channel Context Error\r\n");
        return SetStatus(LIBLC_ERROR_HANDLE_STATE);
    }
    // The reads' requests stay listed, and so alive, while the lock is held.
    int nRet = 0;
    {
        std::lock_guard<std::mutex> guard(pContext->readsLock);
        for (LC_IO_REQUEST* pRequest : pContext->reads) {
            const int nCancel = LibLC_GetDriverLink()->Cancel(pContext->hDevice, pRequest);
            // Finding nothing to cancel is no failure, as a read may end by itself while still
            // listed. Another error does not stop the loop, so the remaining reads are still asked
            // to end; the last such error is reported.
            if (nCancel != 0 && nCancel != LIBLC_ERROR_NOT_FOUND) nRet = nCancel;
        }
    }
    if (nRet == 0) return 0;
    LC_DEBUG(1, "Cancel submit failed, %#x\n", nRet);
    return SetStatus(nRet);
}

// Returns 0 on failure, with the reason in the last status.
uint32_t LibLC_GetDriverVersion(LIBLC_DEVICE hDevice) {
    DEVICE_CONTEXT* pContext = DeviceOf(hDevice);
    if (pContext == nullptr) {
        SetStatus(LIBLC_ERROR_HANDLE_STATE);
        return 0;
    }
    uint8_t out[4] = {};
    const int nRet = LCDeviceIoControl(pContext->hDevice, LC_IOCTL_DRIVER_VERSION, nullptr, 0, out, sizeof out, nullptr,
                                       CONTROL_TIMEOUT_MS);
    if (nRet != 0) {
        SetStatus(nRet);
        LC_DEBUG(1, "Get Pci information error, %s\n", LibLC_GetErrorText());
        return 0;
    }
    return GetU32(out);
}

// The outcome is returned as well as kept as the last status: another thread's call may overwrite
// that before the caller reads it, and a failure must not pass for a string.
int LibLC_GetDriverInfoString(LIBLC_DEVICE hDevice, char* pBuffer, uint32_t nSize) {
    DEVICE_CONTEXT* pContext = DeviceOf(hDevice);
    if (pContext == nullptr) return SetStatus(LIBLC_ERROR_HANDLE_STATE);
    if (pBuffer == nullptr) return SetStatus(LIBLC_ERROR_INVALID_PARAM);
    // Sets the status on success too, so an earlier failure does not linger after a string was
    // fetched.
    return SetStatus(LCDeviceIoControl(pContext->hDevice, LC_IOCTL_INFO_STRING, nullptr, 0, pBuffer, nSize, nullptr,
                                       CONTROL_TIMEOUT_MS));
}

int LibLC_SetLogLevel(LIBLC_DEVICE hDevice, const int* pnLevel) {
    DEVICE_CONTEXT* pContext = DeviceOf(hDevice);
    if (pContext == nullptr) return SetStatus(LIBLC_ERROR_HANDLE_STATE);
    if (pnLevel == nullptr) return SetStatus(LIBLC_ERROR_INVALID_PARAM);
    uint8_t in[4];
    PutU32(in, static_cast<uint32_t>(*pnLevel));
    const int nRet = LCDeviceIoControl(pContext->hDevice, LC_IOCTL_LOG_LEVEL, in, sizeof in, nullptr, 0, nullptr,
                                       CONTROL_TIMEOUT_MS);
    return nRet != 0 ? SetStatus(nRet) : 0;
}

// Only mode 0 is accepted. The address goes to offset 4 of the record and the value to offset 12,
// with the rest zero; the result is the count the driver returned, or a negative status.
int LibLC_WriteRegister(LIBLC_DEVICE hDevice, int nMode, uint32_t nAddress, uint32_t nValue) {
    DEVICE_CONTEXT* pContext = DeviceOf(hDevice);
    if (pContext == nullptr) return SetStatus(LIBLC_ERROR_HANDLE_STATE);
    if (nMode != 0) return SetStatus(LIBLC_ERROR_INVALID_PARAM);
    uint8_t record[LC_REGISTER_RECORD_SIZE] = {};
    PutU32(record + 4, nAddress);
    PutU32(record + 12, nValue);
    uint32_t nReturned = 0;
    const int nRet = LCDeviceIoControl(pContext->hDevice, LC_IOCTL_WRITE_REGISTER, record, sizeof record, nullptr, 0,
                                       &nReturned, CONTROL_TIMEOUT_MS);
    return nRet != 0 ? SetStatus(nRet) : static_cast<int>(nReturned);
}

// Called before the fork by the thread that forks. Without it the process could be copied while
// another thread changes the list, and the child would keep a lock whose holder does not exist
// there.
void LibLC_ForkPrepare() { g_listLock.lock(); }

void LibLC_ForkParent() { g_listLock.unlock(); }

// The child has its own copy of the locked mutex, and its one thread continues the one that locked
// it, so it has to unlock it as the parent does.
void LibLC_ForkChild() { g_listLock.unlock(); }

int LibLC_GetLastStatus() { return g_nLastStatus; }

const char* LibLC_GetErrorText() {
    // Ordered by negated status: -7 picks "Operation timed out", -16 the last entry. A new code
    // needs its text at the matching place and the range check below widened.
    static const char* const texts[] = {"Success",
                                        "Input/output error",
                                        "Invalid parameter",
                                        "Access denied",
                                        "No such device",
                                        "Entity not found or destination Unreachable",
                                        "Resource busy",
                                        "Operation timed out",
                                        "Over flow",
                                        "Pipe error",
                                        "System call interrupted",
                                        "Insufficient memory",
                                        "Operation not supported or unimplemented on this platform",
                                        "Invalid callorder",
                                        "IO request canceled",
                                        "Card Hardware error",
                                        "Handle state error"};
    // Read once, because another thread may change the status between the range check and the
    // indexing.
    const int nStatus = g_nLastStatus;
    if (nStatus > 0 || nStatus < -16) return "Unkown error";
    return texts[-nStatus];
}
