// The base of every module object behind a GenTL handle, and the two facets the exports address.
#pragma once

#include "InnerStatus.h"

#include <cstddef>
#include <cstdint>

// Holds only a bare pointer to the data: copying an entry does not copy the buffer, and nothing in
// the struct frees it.
struct PORT_REGISTER_STACK_ENTRY {
    uint64_t Address;
    void* pBuffer;
    size_t Size;
};

typedef void* EVENT_HANDLE;

class CHandleObject {
public:
    // Virtual because the registry deletes objects through this base; it also makes the class
    // polymorphic, which the dynamic_cast in GetHandleObjAndLock needs.
    virtual ~CHandleObject() = default;
    // Called once after construction; non-zero refuses the object.
    virtual int32_t OnCreate() { return 0; }
    // Called once before the destructor.
    virtual int32_t OnDestroy() { return 0; }
};

// A facet not derived from CHandleObject: a module class inherits both, and the registry crosses
// from one to the other by dynamic_cast. Each default refuses the call and leaves the outputs
// untouched, so a module overrides just what it supports.
class IGenTLPort {
public:
    virtual ~IGenTLPort() = default;
    virtual int32_t GetPortInfo(int32_t, INFO_DATATYPE*, void*, size_t*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t GetURL(char*, size_t*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t GetNumURLs(uint32_t*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t GetURLInfo(uint32_t, int32_t, INFO_DATATYPE*, void*, size_t*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t Read(uint64_t, void*, size_t*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t Write(uint64_t, const void*, size_t*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t ReadStacked(PORT_REGISTER_STACK_ENTRY*, size_t*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t WriteStacked(PORT_REGISTER_STACK_ENTRY*, size_t*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t LoadUpgradeFile(const char*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t GetUpgradeProcess(int32_t*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t SetConfigIntValue(uint32_t, int64_t) { return NIVRA_ERR_NOT_SUPPORT; }
};

// Separate from the port facet, so a module can offer either one alone; asking the registry for a
// facet the object lacks gives NIVRA_ERR_NOT_SUPPORT.
class IGenTLEventSrc {
public:
    virtual ~IGenTLEventSrc() = default;
    virtual int32_t RegisterEvent(int32_t, EVENT_HANDLE*) { return NIVRA_ERR_NOT_SUPPORT; }
    virtual int32_t UnRegisterEvent(int32_t) { return NIVRA_ERR_NOT_SUPPORT; }
};

class IGenTLBase : public IGenTLPort, public IGenTLEventSrc {};
