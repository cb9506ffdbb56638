// The card's two event types: the trigger event (1002), whose thread splits the card's packets into
// records queued in a fixed pool, and the interface event (1003), whose every GetData reads one raw
// packet.
#pragma once

#include "GenTLEvent.h"
#include "InterfaceLayer/EventModule/EventTriggerChannel.h"
#include "Tools/ZorbThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

class CDriverPort;

const int32_t IF_EVENT_TRIGGER = 1002;
const int32_t IF_EVENT_DATA = 1003;
const size_t LC_EVENT_POOL_SLOTS = 300000;
const int32_t LC_EVENT_RECV_SIZE = 2056;

struct LC_EVENT_DATA {
    uint64_t nEventId;
    uint64_t nTimeStamp;
};

class CIFEvent : public IGenTLEvent {
public:
    CIFEvent(CDriverPort* pPort, const char* pInterfaceName, size_t nNameSize);
    ~CIFEvent() override;
    CIFEvent(const CIFEvent&) = delete;
    CIFEvent& operator=(const CIFEvent&) = delete;

    int32_t Init();
    int32_t GetData(void* pBuffer, size_t* piSize, uint64_t iTimeout) override;
    void WakeUsers() override;

private:
    CDriverPort* m_pPort;
    char m_name[64] = {};
    CEventTriggerChannel* m_pcChannel = nullptr;
};

class CIFEventTrigger : public IGenTLEvent {
public:
    CIFEventTrigger(CDriverPort* pPort, const char* pInterfaceName, size_t nNameSize);
    ~CIFEventTrigger() override;
    CIFEventTrigger(const CIFEventTrigger&) = delete;
    CIFEventTrigger& operator=(const CIFEventTrigger&) = delete;

    int32_t Init();
    int32_t GetData(void* pBuffer, size_t* piSize, uint64_t iTimeout) override;
    int32_t GetInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    int32_t GetDataInfo(const void*, size_t, int32_t, INFO_DATATYPE*, void*, size_t*) override;
    int32_t Flush() override;
    int32_t Kill() override;
    void WakeUsers() override;

    // Splits one message into event records and queues them; the number taken goes to *pnRecords.
    int32_t ParseEvent(const uint8_t* pMessage, int32_t nLength, int32_t* pnRecords);
    int32_t DroppedCount() const { return m_nDropped; }
    size_t FreeCount();

private:
    int32_t OpenEventChannel();
    int32_t StartEventThread();
    static unsigned EventThread(void* pArg);
    void EventThreadProc();

    CDriverPort* m_pPort;
    char m_name[64] = {};
    CEventTriggerChannel* m_pcChannel = nullptr;
    uint8_t* m_pRecvBuffer = nullptr;
    LC_EVENT_DATA* m_pPool = nullptr;
    std::mutex m_freeLock;
    std::deque<LC_EVENT_DATA*> m_free;
    std::mutex m_queueLock;
    std::deque<LC_EVENT_DATA*> m_queue;
    ZORB_HANDLE m_hWake = nullptr;
    ZORB_HANDLE m_hEventThread = nullptr;
    ZORB_HANDLE m_hThreadEnded = nullptr;
    ZORB_HANDLE m_hStop = nullptr;  // cuts the wait between failed reads short
    std::atomic<bool> m_bRunning{false};
    int32_t m_nErrorCount = 0;
    std::atomic<int32_t> m_nDelivered{0};
    std::atomic<int32_t> m_nDropped{0};
    std::atomic<int32_t> m_nWaiting{0};  // consumers inside GetData
};
