// The event objects behind EVENT handles and the process-wide list the Event exports search.
#pragma once

#include "GenTLTypes.h"
#include "InnerStatus.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

class IGenTLEvent {
public:
    virtual ~IGenTLEvent() = default;
    virtual int32_t GetData(void*, size_t*, uint64_t) { return GC_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetInfo(int32_t, INFO_DATATYPE*, void*, size_t*) { return GC_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetDataInfo(const void*, size_t, int32_t, INFO_DATATYPE*, void*, size_t*) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    virtual int32_t Flush() { return GC_ERR_NOT_IMPLEMENTED; }
    virtual int32_t Kill() { return GC_ERR_NOT_IMPLEMENTED; }
    // Makes calls waiting on this object return soon; repeated until they have all left.
    virtual void WakeUsers() {}

    // Calls that found this object through its EVENT handle and have not left it yet; taken under
    // the event list's lock, so none starts once the object has left the list.
    std::atomic<int32_t> nUsers{0};
    // Set while the object leaves the list: a call that found it before then returns at once
    // instead of starting to wait.
    std::atomic<bool> bLeaving{false};
};

// The card events' objects enter the list when an interface registers them.
struct GENTL_EVENT_LIST {
    std::mutex lock;
    std::list<IGenTLEvent*> events;
};

GENTL_EVENT_LIST& GetEventList();

void AddToEventList(IGenTLEvent* pEvent);
bool InEventList(IGenTLEvent* pEvent);
// The event behind an EVENT handle, held for one call until ReleaseEvent; null when not listed.
IGenTLEvent* AcquireEvent(const void* hEvent);
void ReleaseEvent(IGenTLEvent* pEvent);
// Takes the event out of the list and wakes the calls on it: true once none uses it any more;
// false when some are still inside after a bounded wait, and the object must then be kept.
bool RemoveFromEventList(IGenTLEvent* pEvent);
