/*
 * Delivers a card's events to consumers in two ways. CIFEvent reads the channel straight from
 * GetData, one packet a call. CIFEventTrigger runs a thread that waits in ReadEvent, splits the
 * message in ParseEvent and queues the records in slots that move between m_free and m_queue;
 * GetData copies a record out and gives its slot back. m_hWake announces queued records and also
 * carries Kill and WakeUsers, so a wake with an empty queue means abort. Init has to succeed
 * before data flows, and the destructor stops the thread before it frees what the thread uses.
 */
#include "InterfaceLayer/EventModule/EventInterfaceTrigger.h"

#include "DriverLayer/LightController/DriverProxy.h"
#include "InfoValueWriters.h"
#include "Logger/NivraLog.h"

#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace {

const int EVENT_THREAD_PRIORITY = 5;
// A message that parses sets the count back to zero, so it takes ten failures in a row to end the
// thread.
const int32_t MAX_CONSECUTIVE_ERRORS = 10;
// Bytes in a record's fixed part: size (2), event id (2) and time stamp (8).
const int32_t EVENT_RECORD_HEADER = 12;
const int32_t EVENT_RECORD_MIN = 10;
const uint32_t CANCEL_RETRY_MS = 20;
const uint32_t READ_RETRY_FIRST_MS = 20;
const uint32_t READ_RETRY_LONGEST_MS = 1000;
// The same value as NIVRA_ERR_INFO_CMD.
const int32_t NIVRA_ERR_NOT_IMPLEMENTED_INFO = static_cast<int32_t>(0x80000041);

// 20 ms after the first failed read, doubling up to a second.
uint32_t ReadRetryDelayMs(int32_t nErrorCount) {
    // The delays run 20, 40, 80, 160, 320, 640 and then 1000 ms, as 20 << 6 is already 1280.
    // Capping the shift at 10 keeps the value within 32 bits for a larger count; the count must be
    // at least 1, since a negative shift is undefined.
    return std::min<uint32_t>(READ_RETRY_FIRST_MS << std::min<int32_t>(nErrorCount - 1, 10), READ_RETRY_LONGEST_MS);
}

// A plain cast would keep just the low 32 bits, so that 0x100000005 ms would become 5 ms; values
// from LC_WAIT_FOREVER up wait without limit instead.
uint32_t DriverTimeout(uint64_t iTimeout) {
    return iTimeout >= LC_WAIT_FOREVER ? LC_WAIT_FOREVER : static_cast<uint32_t>(iTimeout);
}

// The first byte ends up highest: 0x01 0x2C gives 0x012C, which is 300. nCount may be at most 8,
// or the leading bytes are shifted out.
uint64_t BigEndian(const uint8_t* pBytes, int nCount) {
    uint64_t nValue = 0;
    for (int i = 0; i < nCount; ++i) nValue = (nValue << 8) | pBytes[i];
    return nValue;
}

// On failure *ppChannel is null again, which matters because both callers take a non-null channel
// as already open and answer NIVRA_ERR_IN_USE.
int32_t OpenChannel(CDriverPort* pPort, CEventTriggerChannel** ppChannel) {
    *ppChannel = new (std::nothrow) CEventTriggerChannel();
    if (*ppChannel == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CIFEvent::Init", "", "new CEventTriggerChannel error, nRet[%#x]",
                  NIVRA_ERR_RESOURCE);
        return NIVRA_ERR_RESOURCE;
    }
    const int32_t nRet = (*ppChannel)->Init(pPort);
    if (nRet != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CIFEvent::Init", "", "Init event channel failed, nRet[%#x]", nRet);
        delete *ppChannel;
        *ppChannel = nullptr;
    }
    return nRet;
}

}  // namespace

CIFEvent::CIFEvent(CDriverPort* pPort, const char* pInterfaceName, size_t nNameSize) : m_pPort(pPort) {
    // At most 63 characters go into the zero-filled m_name, so a terminator is left even when
    // strncpy writes none.
    if (pInterfaceName != nullptr) strncpy(m_name, pInterfaceName, std::min(nNameSize, sizeof m_name - 1));
}

CIFEvent::~CIFEvent() {
    if (m_pcChannel != nullptr) m_pcChannel->CancelEvent();
    delete m_pcChannel;
}

int32_t CIFEvent::Init() {
    if (m_pPort == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    if (m_pcChannel != nullptr) return NIVRA_ERR_IN_USE;
    return OpenChannel(m_pPort, &m_pcChannel);
}

int32_t CIFEvent::GetData(void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    if (m_pcChannel == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    if (bLeaving) return GC_ERR_ABORT;
    if (pBuffer == nullptr || piSize == nullptr) return NIVRA_ERR_PARAMETER;
    // The channel counts in int32_t; a larger size is capped, since a cast could make it negative.
    int32_t nSize = *piSize > INT32_MAX ? INT32_MAX : static_cast<int32_t>(*piSize);
    const int32_t nRet = m_pcChannel->ReadEvent(static_cast<uint8_t*>(pBuffer), &nSize, DriverTimeout(iTimeout));
    *piSize = static_cast<size_t>(nSize);
    // A time-out is an ordinary result for a consumer with a time limit, so it is not logged.
    if (nRet != 0 && nRet != NIVRA_ERR_TIMEOUT)
        NIVRA_LOG(NIVRA_LOG_WARNING, "CIFEvent::GetData", m_name, "Read Event error, nRet[%#x]", nRet);
    return nRet;
}

// A reader blocked in GetData sits in the channel's read, not on an event object, so it is the
// read that has to be cancelled.
void CIFEvent::WakeUsers() {
    if (m_pcChannel != nullptr) m_pcChannel->CancelEvent();
}

CIFEventTrigger::CIFEventTrigger(CDriverPort* pPort, const char* pInterfaceName, size_t nNameSize) : m_pPort(pPort) {
    if (pInterfaceName != nullptr) strncpy(m_name, pInterfaceName, std::min(nNameSize, sizeof m_name - 1));
}

CIFEventTrigger::~CIFEventTrigger() {
    m_bRunning = false;
    // This ends a retry delay, which can last up to a second; the cancel below is for a pending
    // read.
    if (m_hStop != nullptr) ZORB_SetEvent(m_hStop);
    if (m_hEventThread != nullptr) {
        // The thread reads without a time limit; a cancel that comes between two of its reads finds
        // nothing pending, so it is repeated until the thread has ended.
        do
            if (m_pcChannel != nullptr) m_pcChannel->CancelEvent();
        while (ZORB_WaitEvent(m_hThreadEnded, CANCEL_RETRY_MS) == ZORB_WAIT_TIMEOUT);
        ZORB_WaitThread(m_hEventThread);
        ZORB_CloseThread(m_hEventThread);
    }
    // The channel goes after the thread has ended, as EventThreadProc uses it without a lock.
    delete m_pcChannel;
    if (m_hWake != nullptr) {
        // A consumer still waiting in GetData is woken and has left before the object goes.
        while (m_nWaiting > 0) {
            ZORB_SetEvent(m_hWake);
            std::this_thread::yield();
        }
        ZORB_CloseEvent(m_hWake);
    }
    if (m_hThreadEnded != nullptr) ZORB_CloseEvent(m_hThreadEnded);
    if (m_hStop != nullptr) ZORB_CloseEvent(m_hStop);
    delete[] m_pRecvBuffer;
    // Both lists hold pointers into m_pPool and own nothing; the slots are freed once, with the
    // array.
    m_free.clear();
    m_queue.clear();
    delete[] m_pPool;
}

// Everything the thread touches is made before StartEventThread, which therefore comes last. A
// failure returns at once and leaves the parts already made to the destructor, which tests the
// handles before using them.
int32_t CIFEventTrigger::Init() {
    const char* pFunction = "CIFEventTrigger::Init";
    m_pRecvBuffer = new (std::nothrow) uint8_t[LC_EVENT_RECV_SIZE];
    if (m_pRecvBuffer == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_name, "Malloc recv buffer failed, nRet[%#x]", NIVRA_ERR_RESOURCE);
        return NIVRA_ERR_RESOURCE;
    }
    m_pPool = new (std::nothrow) LC_EVENT_DATA[LC_EVENT_POOL_SLOTS];
    if (m_pPool == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_name, "Malloc event data list failed, nRet[%#x]", NIVRA_ERR_RESOURCE);
        return NIVRA_ERR_RESOURCE;
    }
    for (size_t i = 0; i < LC_EVENT_POOL_SLOTS; ++i) m_free.push_back(&m_pPool[i]);
    m_hWake = ZORB_CreateEvent(false, false);
    m_hThreadEnded = ZORB_CreateEvent(true, false);
    m_hStop = ZORB_CreateEvent(true, false);
    if (m_hWake == nullptr || m_hThreadEnded == nullptr || m_hStop == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_name, "Create event object failed, nRet[%#x]",
                  static_cast<int32_t>(0x8000001E));
        return static_cast<int32_t>(0x8000001E);
    }
    int32_t nRet = OpenEventChannel();
    if (nRet != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_name, "Open Event channel failed, nRet[%#x]", nRet);
        return nRet;
    }
    nRet = StartEventThread();
    if (nRet != 0) NIVRA_LOG(NIVRA_LOG_ERROR, pFunction, m_name, "Start Event thread failed, nRet[%#x]", nRet);
    return nRet;
}

int32_t CIFEventTrigger::OpenEventChannel() {
    if (m_pPort == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    if (m_pcChannel != nullptr) return NIVRA_ERR_IN_USE;
    return OpenChannel(m_pPort, &m_pcChannel);
}

int32_t CIFEventTrigger::StartEventThread() {
    if (m_hEventThread != nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CIFEventTrigger::StartEventThread", m_name, "m_hEventThread is not null");
        return NIVRA_ERR_IN_USE;
    }
    // Set before the thread exists, since EventThreadProc tests it first and would leave at once
    // on false.
    m_bRunning = true;
    const int nPriority = EVENT_THREAD_PRIORITY;
    m_hEventThread = ZORB_CreateThread(&nPriority, &CIFEventTrigger::EventThread, this);
    if (m_hEventThread == nullptr) {
        m_bRunning = false;
        NIVRA_LOG(NIVRA_LOG_ERROR, "CIFEventTrigger::StartEventThread", m_name, "Create event failed, nRet[%#x]",
                  static_cast<int32_t>(0x8000001F));
        return static_cast<int32_t>(0x8000001F);
    }
    return 0;
}

unsigned CIFEventTrigger::EventThread(void* pArg) {
    CIFEventTrigger* pThis = static_cast<CIFEventTrigger*>(pArg);
    NIVRA_LOG(NIVRA_LOG_INFO, "CIFEventTrigger::EventThread", pThis->m_name,
              "Interface[%s] event thread start, ThreadId[%lu]", pThis->m_name, static_cast<unsigned long>(gettid()));
    pThis->EventThreadProc();
    // The destructor repeats its cancel until this event is set, so it must come after the last
    // read.
    ZORB_SetEvent(pThis->m_hThreadEnded);
    return 0;
}

// Runs until the destructor clears m_bRunning, a read returns GC_ERR_ABORT, or ten failures come
// in a row. Records queued by then stay available to GetData.
void CIFEventTrigger::EventThreadProc() {
    const char* pFunction = "CIFEventTrigger::EventThreadProc";
    long long nPackets = 0, nRecords = 0;
    m_nErrorCount = 0;
    while (m_bRunning && m_nErrorCount < MAX_CONSECUTIVE_ERRORS) {
        if (m_pcChannel == nullptr || m_pRecvBuffer == nullptr) break;
        int32_t nSize = LC_EVENT_RECV_SIZE;
        const int32_t nRet = m_pcChannel->ReadEvent(m_pRecvBuffer, &nSize, LC_WAIT_FOREVER);
        if (nRet == GC_ERR_ABORT) break;
        // The read has no time limit, so a time-out is the driver failing (a vanished driver
        // service answers so at once): it counts like any failed read, and the next try waits.
        if (nRet != 0) {
            NIVRA_LOG(NIVRA_LOG_WARNING, pFunction, m_name, "Read Event error, nRet[%#x]", nRet);
            ++m_nErrorCount;
            // Waiting on m_hStop instead of sleeping lets the destructor cut the delay short. Nine
            // failed reads add up to 4260 ms of delay; the tenth ends the loop without one.
            if (m_nErrorCount < MAX_CONSECUTIVE_ERRORS) ZORB_WaitEvent(m_hStop, ReadRetryDelayMs(m_nErrorCount));
            continue;
        }
        ++nPackets;
        int32_t nTaken = 0;
        // ReadEvent leaves the 8-byte packet header in the buffer but reports just the message
        // length, so the pointer moves past the header while nSize is used as it is.
        const int32_t nParse = ParseEvent(m_pRecvBuffer + LC_EVENT_HEADER_SIZE, nSize, &nTaken);
        if (nParse != 0) {
            ++m_nErrorCount;
            NIVRA_LOG(NIVRA_LOG_WARNING, pFunction, m_name, "Parse event error, nRet[%#x], ErrorCount[%d]", nParse,
                      m_nErrorCount);
            continue;
        }
        m_nErrorCount = 0;
        nRecords += nTaken;
    }
    size_t nRemain = 0;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        nRemain = m_queue.size();
    }
    NIVRA_LOG(
        NIVRA_LOG_INFO, pFunction, m_name,
        "Interface[%s] event thread end, nRecvPktCount[%lld] EventReceived[%lld] Delivered[%d] Dropped[%d] Remain[%d]",
        m_name, nPackets, nRecords, m_nDelivered.load(), m_nDropped.load(), static_cast<int>(nRemain));
}

// Records lie back to back, each led by its own size. In a message of 30 bytes with two 12-byte
// records, both are queued and the 6 bytes left over end the loop. A bad size ends it too, because
// the start of the next record is then unknown; the records queued before it still count and the
// result is 0.
int32_t CIFEventTrigger::ParseEvent(const uint8_t* pMessage, int32_t nLength, int32_t* pnRecords) {
    if (pMessage == nullptr || nLength < EVENT_RECORD_HEADER) return NIVRA_ERR_PARAMETER;
    int32_t nTaken = 0;
    int32_t nRemaining = nLength;
    while (nRemaining >= EVENT_RECORD_HEADER) {
        const int32_t nRecord = static_cast<int32_t>(BigEndian(pMessage, 2));
        // A size above what is left would lead past the message, and a size of 0 would never move
        // on.
        if (nRecord < EVENT_RECORD_MIN || nRecord > nRemaining) {
            NIVRA_LOG(NIVRA_LOG_ERROR, "CIFEventTrigger::ParseEvent", "",
                      "Message size error, MsgSize[%d], DataSize[%d]", nRecord, nRemaining);
            break;
        }
        LC_EVENT_DATA* pSlot = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_freeLock);
            if (!m_free.empty()) {
                pSlot = m_free.front();
                m_free.pop_front();
            }
        }
        if (pSlot == nullptr) {
            // With the pool used up, the oldest queued record gives up its slot, so consumers that
            // fall behind lose old events and keep the newest.
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (!m_queue.empty()) {
                pSlot = m_queue.front();
                m_queue.pop_front();
                ++m_nDropped;
                NIVRA_LOG(NIVRA_LOG_DEBUG, "CIFEventTrigger::ParseEvent", "",
                          "No FreeEventNode, Drop event[%d], nEventId[%hx], nTimeStamp[%lld]", m_nDropped.load(),
                          static_cast<unsigned short>(pSlot->nEventId), static_cast<long long>(pSlot->nTimeStamp));
            }
        }
        // Every slot is on one of the two lists; a consumer holds none for longer than a copy.
        if (pSlot == nullptr) break;
        // The fields end at byte 12, which the loop test has shown to be there.
        pSlot->nEventId = BigEndian(pMessage + 2, 2);
        pSlot->nTimeStamp = BigEndian(pMessage + 4, 8);
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            m_queue.push_back(pSlot);
        }
        // Set after the slot is queued and the lock released, so a woken consumer can find the
        // record.
        ZORB_SetEvent(m_hWake);
        ++nTaken;
        pMessage += nRecord;
        nRemaining -= nRecord;
    }
    if (pnRecords != nullptr) *pnRecords = nTaken;
    return 0;
}

size_t CIFEventTrigger::FreeCount() {
    std::lock_guard<std::mutex> guard(m_freeLock);
    return m_free.size();
}

// Takes the oldest record, waiting up to iTimeout for one. A buffer that is too small is refused
// before a record leaves the queue, with the needed size in *piSize.
int32_t CIFEventTrigger::GetData(void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    if (pBuffer == nullptr || piSize == nullptr) return NIVRA_ERR_PARAMETER;
    if (m_hWake == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    if (*piSize < sizeof(LC_EVENT_DATA)) {
        *piSize = sizeof(LC_EVENT_DATA);
        return NIVRA_ERR_BUFFER_TOO_SMALL;
    }
    // Keeps this call counted in m_nWaiting on each way out. It is declared before the lock guards
    // and so destroyed after them, which keeps the trigger's destructor waiting while a lock is
    // still in use here.
    struct WaitingConsumer {
        explicit WaitingConsumer(std::atomic<int32_t>& count) : m_count(count) { ++m_count; }
        ~WaitingConsumer() { --m_count; }
        std::atomic<int32_t>& m_count;
    } waiting(m_nWaiting);
    if (bLeaving) return GC_ERR_ABORT;
    const uint32_t nWait = ZORB_WaitEvent(m_hWake, DriverTimeout(iTimeout));
    if (nWait == ZORB_WAIT_TIMEOUT) return NIVRA_ERR_TIMEOUT;
    if (nWait != ZORB_WAIT_OBJECT_0) return GC_ERR_ABORT;
    LC_EVENT_DATA* pSlot = nullptr;
    bool bMore = false;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        // Kill and WakeUsers set the same event without queueing a record, so an empty queue after
        // a wake is reported as an abort.
        if (m_queue.empty()) return GC_ERR_ABORT;
        pSlot = m_queue.front();
        m_queue.pop_front();
        // Copied under the queue lock: a full pool may take the slot back as soon as it is free.
        memcpy(pBuffer, pSlot, sizeof(LC_EVENT_DATA));
        bMore = !m_queue.empty();
    }
    ++m_nDelivered;
    *piSize = sizeof(LC_EVENT_DATA);
    {
        std::lock_guard<std::mutex> guard(m_freeLock);
        m_free.push_back(pSlot);
    }
    // Several records can be queued before one consumer wakes; without this signal the others
    // could lie in the queue while a consumer waits.
    if (bMore) ZORB_SetEvent(m_hWake);
    return 0;
}

// Command 0 answers the event type 1002, 1 the records now queued, 2 the records delivered, and 3
// and 4 the record size, two 64-bit fields or 16 bytes.
int32_t CIFEventTrigger::GetInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    if (m_pPort == nullptr || m_pcChannel == nullptr || m_hWake == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    switch (iInfoCmd) {
    case 0: return SetInt32Value(piType, pBuffer, piSize, IF_EVENT_TRIGGER);
    case 1: {
        size_t nQueued = 0;
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            nQueued = m_queue.size();
        }
        return SetSizeTValue(piType, pBuffer, piSize, nQueued);
    }
    case 2: return SetSizeTValue(piType, pBuffer, piSize, static_cast<size_t>(m_nDelivered.load()));
    case 3:
    case 4: return SetSizeTValue(piType, pBuffer, piSize, sizeof(LC_EVENT_DATA));
    default: return NIVRA_ERR_NOT_IMPLEMENTED_INFO;
    }
}

int32_t CIFEventTrigger::GetDataInfo(const void*, size_t, int32_t, INFO_DATATYPE*, void*, size_t*) {
    return m_pcChannel != nullptr && m_hWake != nullptr ? NIVRA_ERR_NOT_IMPLEMENTED_INFO : NIVRA_ERR_NOT_INITIALIZED;
}

// Discards the queued records by returning their slots to m_free; they count neither as delivered
// nor as dropped.
int32_t CIFEventTrigger::Flush() {
    if (m_pPort == nullptr || m_hWake == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    // Reset before the queue is emptied: a record queued afterwards sets the event again, and a
    // later reset would erase that signal.
    ZORB_ResetEvent(m_hWake);
    // This method holds both locks at once, queue before free; other code that nests them has to
    // keep this order or risk a deadlock.
    std::lock_guard<std::mutex> queueGuard(m_queueLock);
    std::lock_guard<std::mutex> freeGuard(m_freeLock);
    m_free.insert(m_free.end(), m_queue.begin(), m_queue.end());
    m_queue.clear();
    return 0;
}

// With nothing queued, a woken GetData returns GC_ERR_ABORT; with records queued it still delivers
// one.
int32_t CIFEventTrigger::Kill() {
    if (m_pPort == nullptr || m_hWake == nullptr) return NIVRA_ERR_NOT_INITIALIZED;
    ZORB_SetEvent(m_hWake);
    return 0;
}

void CIFEventTrigger::WakeUsers() {
    if (m_hWake != nullptr) ZORB_SetEvent(m_hWake);
}
