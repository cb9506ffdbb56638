// The event objects behind EVENT handles and the process-wide list the Event exports search.
#pragma once

#include "GenTLTypes.h"
#include "InnerStatus.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

class IGenTLEvent
{
public:
    virtual ~IGenTLEvent() = default;
    virtual int32_t GetData(void*, size_t*, uint64_t) { return GC_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetInfo(int32_t, INFO_DATATYPE*, void*, size_t*) { return GC_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetDataInfo(const void*, size_t, int32_t, INFO_DATATYPE*, void*, size_t*) { return GC_ERR_NOT_IMPLEMENTED; }
    virtual int32_t Flush() { return GC_ERR_NOT_IMPLEMENTED; }
    virtual int32_t Kill() { return GC_ERR_NOT_IMPLEMENTED; }
};

// The card events' objects enter the list when an interface registers them.
struct GENTL_EVENT_LIST
{
    std::mutex lock;
    std::list<IGenTLEvent*> events;
};

GENTL_EVENT_LIST& GetEventList();
