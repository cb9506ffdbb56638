// The built producer library loaded into the test process, with its exports resolved by name.
#pragma once

#include <dlfcn.h>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// What the exports answer for a handle that is not, or no longer, theirs.
inline constexpr std::int32_t kInvalidHandle = -1006;

// One element of the array that GCReadPortStacked and GCWritePortStacked take. The library reads
// these bytes directly, so the order and width of the fields must match its own definition; on a
// 64-bit platform an entry is 24 bytes without padding. The memory behind pBuffer stays the
// caller's.
struct PORT_STACK_ENTRY {
    uint64_t Address;
    void* pBuffer;
    size_t Size;
};

// Loads the library and fills one function pointer per export, so a constructed object has them
// all. The constructor calls no export: GCInitLib and GCCloseLib are left to the test, as is
// closing the handles it opens.
struct ProducerLibrary {
    ProducerLibrary() {
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test.
        // RTLD_LOCAL keeps the library's symbols out of the lookup for libraries loaded later.
        pLibrary = dlopen(NIVRA_LC_PRODUCER, RTLD_NOW | RTLD_LOCAL);
        if (pLibrary == nullptr) throw std::runtime_error(dlerror());
        // The string must be the exported name exactly. The type comes from the member declared
        // below, and dlsym cannot check it, so a wrong signature there shows up only when the
        // export is called.
        Resolve(GCInitLib, "GCInitLib");
        Resolve(GCCloseLib, "GCCloseLib");
        Resolve(GCGetLastError, "GCGetLastError");
        Resolve(GCGetLastNIVRACCError, "GCGetLastNIVRACCError");
        Resolve(GCReadPort, "GCReadPort");
        Resolve(GCWritePort, "GCWritePort");
        Resolve(GCReadPortStacked, "GCReadPortStacked");
        Resolve(GCWritePortStacked, "GCWritePortStacked");
        Resolve(GCGetPortURLInfo, "GCGetPortURLInfo");
        Resolve(GCGetNumPortURLs, "GCGetNumPortURLs");
        Resolve(GCGetPortInfo, "GCGetPortInfo");
        Resolve(GCRegisterEvent, "GCRegisterEvent");
        Resolve(TLOpen, "TLOpen");
        Resolve(TLClose, "TLClose");
        Resolve(TLUpdateInterfaceList, "TLUpdateInterfaceList");
        Resolve(TLGetNumInterfaces, "TLGetNumInterfaces");
        Resolve(TLGetInterfaceID, "TLGetInterfaceID");
        Resolve(TLGetInterfaceInfo, "TLGetInterfaceInfo");
        Resolve(TLOpenInterface, "TLOpenInterface");
        Resolve(TLOpenInterfaceWithAccessFlag, "TLOpenInterfaceWithAccessFlag");
        Resolve(IFClose, "IFClose");
        Resolve(IFGetNumDevices, "IFGetNumDevices");
        Resolve(IFGetVersionString, "IFGetVersionString");
        Resolve(IFOpenDevice, "IFOpenDevice");
        Resolve(IFUpdateDeviceList, "IFUpdateDeviceList");
        Resolve(DevGetInfo, "DevGetInfo");
        Resolve(DSGetNumBufferParts, "DSGetNumBufferParts");
        Resolve(DSQueueBuffer, "DSQueueBuffer");
        Resolve(EventFlush, "EventFlush");
        Resolve(GCUnregisterEvent, "GCUnregisterEvent");
        Resolve(EventGetData, "EventGetData");
        Resolve(EventKill, "EventKill");
        Resolve(EventGetInfo, "EventGetInfo");
        Resolve(GCLoadUpgradeFile, "GCLoadUpgradeFile");
        Resolve(GCGetUpgradeProcess, "GCGetUpgradeProcess");
    }

    // The function pointers may dangle once the library is unloaded, so copies of them, including
    // those from Export, must not be used after this object is gone.
    ~ProducerLibrary() { dlclose(pLibrary); }
    // A copy would pass the same pLibrary to dlclose a second time.
    ProducerLibrary(const ProducerLibrary&) = delete;
    ProducerLibrary& operator=(const ProducerLibrary&) = delete;

    // A System with its interface list read, and the id of interface nIndex; empty on failure.
    std::string OpenSystem(void** phSystem, uint32_t nIndex = 0) {
        // GenTL requires GCInitLib before this call. When a later step fails, *phSystem still
        // holds the open System, and closing it is up to the caller.
        if (TLOpen(phSystem) != 0) return {};
        uint8_t bChanged = 0;
        // GenTL serves interface ids from the list as last updated, so the update comes before the
        // id query. The 1000 is a timeout in milliseconds; whether the list changed is not looked
        // at.
        if (TLUpdateInterfaceList(*phSystem, &bChanged, 1000) != 0) return {};
        char id[128] = {};
        // Goes in as the room in id, with the ending zero counted. An id of more than 127
        // characters does not fit and ends in the empty result.
        size_t nSize = sizeof id;
        if (TLGetInterfaceID(*phSystem, nIndex, id, &nSize) != 0) return {};
        return id;
    }

    // The same with interface 0 open on it.
    std::string OpenFirstInterface(void** phSystem, void** phIface) {
        const std::string id = OpenSystem(phSystem, 0);
        // An empty id means OpenSystem failed; the short circuit then skips the open and leaves
        // *phIface as it was.
        if (id.empty() || TLOpenInterface(*phSystem, id.c_str(), phIface) != 0) return {};
        return id;
    }

    // The calling thread's last error as GCGetLastError reports it: code and text.
    std::string LastError() {
        // Must run on the thread whose call failed, before another call there replaces the status.
        // A call made before GCInitLib would read "-1002 Module or resource not initialized".
        int32_t nCode = 0;
        char text[512] = {};
        size_t nSize = sizeof text;
        if (GCGetLastError(&nCode, text, &nSize) != 0) return "GCGetLastError failed";
        return std::to_string(nCode) + " " + text;
    }

    // F is deduced from the pointer passed in, so the cast follows the member's declaration and no
    // type is repeated at the call. A name the library lacks throws with that name in the message.
    template <class F>
    void Resolve(F& function, const char* pName) {
        function = reinterpret_cast<F>(dlsym(pLibrary, pName));
        if (function == nullptr) throw std::runtime_error(std::string("missing ") + pName);
    }

    // Any export by name, for calls few tests make; F is its function type.
    template <class F>
    F* Export(const char* pName) {
        // F is a plain function type, as in Export<int32_t(void*)>("TLClose"), and F* is the
        // pointer to call. The lookup is repeated on each call, as nothing is stored.
        F* function = nullptr;
        Resolve(function, pName);
        return function;
    }

    void* pLibrary = nullptr;
    int32_t (*GCInitLib)() = nullptr;
    int32_t (*GCCloseLib)() = nullptr;
    int32_t (*GCGetLastError)(int32_t*, char*, size_t*) = nullptr;
    int32_t (*GCGetLastNIVRACCError)(int32_t*) = nullptr;
    int32_t (*GCReadPort)(void*, uint64_t, void*, size_t*) = nullptr;
    int32_t (*GCWritePort)(void*, uint64_t, const void*, size_t*) = nullptr;
    // The size_t counts entries, not bytes: it goes in as the length of the array and comes back
    // as the number of entries processed.
    int32_t (*GCReadPortStacked)(void*, PORT_STACK_ENTRY*, size_t*) = nullptr;
    int32_t (*GCWritePortStacked)(void*, PORT_STACK_ENTRY*, size_t*) = nullptr;
    int32_t (*GCGetPortURLInfo)(void*, uint32_t, int32_t, int32_t*, void*, size_t*) = nullptr;
    int32_t (*GCGetNumPortURLs)(void*, uint32_t*) = nullptr;
    int32_t (*GCGetPortInfo)(void*, int32_t, int32_t*, void*, size_t*) = nullptr;
    int32_t (*GCRegisterEvent)(void*, int32_t, void**) = nullptr;
    int32_t (*TLOpen)(void**) = nullptr;
    int32_t (*TLClose)(void*) = nullptr;
    int32_t (*TLUpdateInterfaceList)(void*, uint8_t*, uint64_t) = nullptr;
    int32_t (*TLGetNumInterfaces)(void*, uint32_t*) = nullptr;
    int32_t (*TLGetInterfaceID)(void*, uint32_t, char*, size_t*) = nullptr;
    int32_t (*TLGetInterfaceInfo)(void*, const char*, int32_t, int32_t*, void*, size_t*) = nullptr;
    int32_t (*TLOpenInterface)(void*, const char*, void**) = nullptr;
    int32_t (*TLOpenInterfaceWithAccessFlag)(void*, const char*, void**, uint32_t) = nullptr;
    int32_t (*IFClose)(void*) = nullptr;
    int32_t (*IFGetNumDevices)(void*, uint32_t*) = nullptr;
    // Both sizes are passed by value, so unlike the info calls this one cannot hand back the size
    // it needed.
    int32_t (*IFGetVersionString)(void*, char*, size_t, char*, size_t) = nullptr;
    int32_t (*IFOpenDevice)(void*, const char*, int32_t, void**) = nullptr;
    int32_t (*IFUpdateDeviceList)(void*, uint8_t*, uint64_t) = nullptr;
    int32_t (*DevGetInfo)(void*, int32_t, int32_t*, void*, size_t*) = nullptr;
    int32_t (*DSGetNumBufferParts)(void*, void*, uint32_t*) = nullptr;
    int32_t (*DSQueueBuffer)(void*, void*) = nullptr;
    int32_t (*EventFlush)(void*) = nullptr;
    int32_t (*GCUnregisterEvent)(void*, int32_t) = nullptr;
    // The last argument is the wait in milliseconds.
    int32_t (*EventGetData)(void*, void*, size_t*, uint64_t) = nullptr;
    int32_t (*EventKill)(void*) = nullptr;
    int32_t (*EventGetInfo)(void*, int32_t, int32_t*, void*, size_t*) = nullptr;
    int32_t (*GCLoadUpgradeFile)(void*, const char*) = nullptr;
    int32_t (*GCGetUpgradeProcess)(void*, int32_t*) = nullptr;
};
