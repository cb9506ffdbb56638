// A GenTL consumer of our own: loads a producer library, resolves all of its exports by name and
// runs the usual road against the cards it lists, printing one "key=value" line per step.
// LIBRARY may be --gentl-path: the first .cti file in the folders GENICAM_GENTL64_PATH names (32 on
// a 32-bit build), in their order, as a consumer that follows the GenTL convention finds it.
//   gentl_consumer LIBRARY road OUTPUT_FOLDER   the whole road; descriptions saved in the folder
//   gentl_consumer LIBRARY hold                 opens the first interface, waits for a line on stdin
//   gentl_consumer LIBRARY leave                opens the first interface with its trigger event and
//                                               exits without GCCloseLib, with status 23
//   gentl_consumer LIBRARY unload               initialises the library and unloads it without
//                                               GCCloseLib; ends with status 24 a moment later
//   gentl_consumer LIBRARY unload-open          the same with the card open as in leave: the open
//                                               System keeps the library loaded; status 25
//   gentl_consumer LIBRARY list                 lists the cards and closes the library
//   gentl_consumer LIBRARY poll                 opens the first interface with its trigger event,
//                                               reads and writes a register until a line comes on
//                                               stdin, then reports the calls and closes, timed
//   gentl_consumer LIBRARY fork-exit|fork-close|fork-use
//                                               opens the card as in leave, forks while a thread
//                                               reads, and the child exits at once, closes the
//                                               library, or reads through a road of its own
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// No GenTL header is included, so the result type, the function signatures and the command numbers
// are written out here by hand. Zero is treated as success throughout.
typedef int32_t GC_ERROR;

// Main looks up each of these names and gives up if one is missing, including the many that no
// mode calls. A function must be listed here before Fn can find it.
const char* const kExports[] = {"GCInitLib",
                                "GCCloseLib",
                                "GCGetInfo",
                                "GCGetLastError",
                                "GCGetLastNIVRACCError",
                                "GCGetPortInfo",
                                "GCGetPortURL",
                                "GCGetNumPortURLs",
                                "GCGetPortURLInfo",
                                "GCReadPort",
                                "GCWritePort",
                                "GCReadPortStacked",
                                "GCWritePortStacked",
                                "GCLoadUpgradeFile",
                                "GCGetUpgradeProcess",
                                "GCSetConfigIntValue",
                                "GCRegisterEvent",
                                "GCUnregisterEvent",
                                "TLOpen",
                                "TLClose",
                                "TLGetInfo",
                                "TLGetNumInterfaces",
                                "TLGetInterfaceID",
                                "TLGetInterfaceInfo",
                                "TLOpenInterface",
                                "TLOpenInterfaceWithAccessFlag",
                                "TLUpdateInterfaceList",
                                "IFClose",
                                "IFGetInfo",
                                "IFGetNumDevices",
                                "IFGetParentTL",
                                "IFGetVersionString",
                                "IFUpdateDeviceList",
                                "IFGetDeviceID",
                                "IFGetDeviceInfo",
                                "IFOpenDevice",
                                "IFSwitchAccess",
                                "IFSetRemoteDeviceIP",
                                "IFSetRemoteDeviceIPConfig",
                                "EventGetData",
                                "EventGetInfo",
                                "EventGetDataInfo",
                                "EventFlush",
                                "EventKill",
                                "DevClose",
                                "DevGetDataStreamID",
                                "DevGetInfo",
                                "DevGetNumDataStreams",
                                "DevGetParentIF",
                                "DevGetPort",
                                "DevOpenDataStream",
                                "DSAllocAndAnnounceBuffer",
                                "DSAnnounceBuffer",
                                "DSClose",
                                "DSFlushQueue",
                                "DSGetBufferChunkData",
                                "DSGetBufferID",
                                "DSGetBufferInfo",
                                "DSGetBufferPartInfo",
                                "DSGetInfo",
                                "DSGetNumBufferParts",
                                "DSGetParentDev",
                                "DSQueueBuffer",
                                "DSRegisterExceptionCallback",
                                "DSRevokeBuffer",
                                "DSRevokeBufferEx",
                                "DSStartAcquisition",
                                "DSStopAcquisition"};

// Filled by main before any mode runs and only read afterwards, which lets the polling threads
// look up functions without a lock.
std::map<std::string, void*> g_exports;

// Turns a stored address into a callable function. Nothing checks that F matches the real
// signature, so the alias must be right; a name absent from kExports throws from at().
template <class F>
F Fn(const char* pName) {
    return reinterpret_cast<F>(g_exports.at(pName));
}

using InitFn = GC_ERROR (*)();
using OpenFn = GC_ERROR (*)(void**);
using CloseFn = GC_ERROR (*)(void*);
using UpdateFn = GC_ERROR (*)(void*, uint8_t*, uint64_t);
using CountFn = GC_ERROR (*)(void*, uint32_t*);
using IdFn = GC_ERROR (*)(void*, uint32_t, char*, size_t*);
using IfInfoFn = GC_ERROR (*)(void*, const char*, int32_t, int32_t*, void*, size_t*);
using OpenIfFn = GC_ERROR (*)(void*, const char*, void**, uint32_t);
using UrlFn = GC_ERROR (*)(void*, char*, size_t*);
using UrlInfoFn = GC_ERROR (*)(void*, uint32_t, int32_t, int32_t*, void*, size_t*);
using ReadFn = GC_ERROR (*)(void*, uint64_t, void*, size_t*);
using WriteFn = GC_ERROR (*)(void*, uint64_t, const void*, size_t*);

// std::endl flushes each line, so a program reading the pipe can react to a step at once. It also
// leaves no buffered text for a forked child to print a second time.
void Line(const std::string& key, const std::string& value) { std::cout << key << "=" << value << std::endl; }

// Copies up to the first NUL, so the buffer must contain one; bytes after it are ignored.
std::string Text(const std::vector<char>& buffer) { return std::string(buffer.data()); }

// Fetches one property of an interface as printable text. The library reports the value's type:
// type 5 is read as a 32-bit integer, other types as a NUL-terminated string.
std::string IfString(void* hSystem, const std::string& id, int32_t nCommand) {
    int32_t nType = 0;
    std::vector<char> buffer(256);
    size_t nSize = buffer.size();
    const GC_ERROR nRet =
        Fn<IfInfoFn>("TLGetInterfaceInfo")(hSystem, id.c_str(), nCommand, &nType, buffer.data(), &nSize);
    // The error takes the place of the value, for example "error -1001", so one property that
    // cannot be read does not stop the listing.
    if (nRet != 0) return "error " + std::to_string(nRet);
    if (nType == 5) return std::to_string(*reinterpret_cast<int32_t*>(buffer.data()));
    return Text(buffer);
}

// The port's description: URL, its size, and the bytes of the whole description window.
void ReadDescription(const std::string& prefix, void* hPort, const std::string& file) {
    size_t nUrlSize = 0;
    char url[512] = {};
    // The first call passes no buffer and only asks for the size; the second fetches the text.
    // Both sizes are printed so that they can be compared.
    GC_ERROR nRet = Fn<UrlFn>("GCGetPortURL")(hPort, nullptr, &nUrlSize);
    Line(prefix + "url_size_query", std::to_string(nRet) + " " + std::to_string(nUrlSize));
    // Set to the full 512 bytes of the array, so the second call does not depend on the answer to
    // the size query.
    size_t nSize = sizeof url;
    nRet = Fn<UrlFn>("GCGetPortURL")(hPort, url, &nSize);
    Line(prefix + "url", std::to_string(nRet) + " " + url + " " + std::to_string(nSize));
    uint64_t nAddress = 0, nFileSize = 0;
    int32_t nType = 0;
    size_t nInfoSize = 8;
    // Item 7 gives the address of the description and item 8 its length. The size is set to 8
    // before each call because the library may overwrite it.
    Fn<UrlInfoFn>("GCGetPortURLInfo")(hPort, 0, 7, &nType, &nAddress, &nInfoSize);
    nInfoSize = 8;
    Fn<UrlInfoFn>("GCGetPortURLInfo")(hPort, 0, 8, &nType, &nFileSize, &nInfoSize);
    // The length decides both the buffer and the read. If the query left it at 0, an empty read is
    // still made and reported.
    std::vector<uint8_t> bytes(nFileSize);
    size_t nRead = bytes.size();
    nRet = Fn<ReadFn>("GCReadPort")(hPort, nAddress, bytes.data(), &nRead);
    Line(prefix + "description_read", std::to_string(nRet) + " " + std::to_string(nRead));
    FILE* pFile = fopen(file.c_str(), "wb");
    if (pFile != nullptr) {
        // The whole buffer is written, so the file has the announced length even after a short
        // read; the part not read stays zero. The printed byte count tells the two apart.
        fwrite(bytes.data(), 1, bytes.size(), pFile);
        fclose(pFile);
    }
}

// Walks from opening the library to closing it. Most steps print their result and carry on after a
// failure, so the printed lines, not the exit status, tell how the road went.
int Road(const std::string& folder) {
    Line("init", std::to_string(Fn<InitFn>("GCInitLib")()));
    void* hSystem = nullptr;
    Line("tlopen", std::to_string(Fn<OpenFn>("TLOpen")(&hSystem)));
    uint8_t bChanged = 0;
    const GC_ERROR nUpdate = Fn<UpdateFn>("TLUpdateInterfaceList")(hSystem, &bChanged, 1000);
    Line("update", std::to_string(nUpdate) + " " + std::to_string(bChanged));
    uint32_t nCount = 0;
    Fn<CountFn>("TLGetNumInterfaces")(hSystem, &nCount);
    Line("interfaces", std::to_string(nCount));
    std::vector<std::string> ids;
    for (uint32_t i = 0; i < nCount; ++i) {
        size_t nSize = 0;
        // The required size is asked for first, and the same variable then tells the second call
        // how large the buffer is.
        Fn<IdFn>("TLGetInterfaceID")(hSystem, i, nullptr, &nSize);
        std::vector<char> id(nSize);
        Fn<IdFn>("TLGetInterfaceID")(hSystem, i, id.data(), &nSize);
        ids.push_back(Text(id));
        const std::string key = "if" + std::to_string(i);
        Line(key + ".id", ids.back());
        // The last argument selects the property by number; the printed key is this program's own
        // label for it.
        Line(key + ".name", IfString(hSystem, ids.back(), 1));
        Line(key + ".type", IfString(hSystem, ids.back(), 2));
        Line(key + ".serial", IfString(hSystem, ids.back(), 1001));
        Line(key + ".bus", IfString(hSystem, ids.back(), 1002));
        Line(key + ".model", IfString(hSystem, ids.back(), 1005));
        Line(key + ".user", IfString(hSystem, ids.back(), 1008));
    }
    // Read before the check for cards, so the system's description is saved even when no card is
    // listed.
    ReadDescription("tl.", hSystem, folder + "/system.zip");
    if (ids.empty()) return 1;
    // Opens the first card with the access flags 1, 2 and 3 in turn and tries one register write
    // each time, which shows what each kind of access permits.
    for (uint32_t nAccess = 1; nAccess <= 3; ++nAccess) {
        void* hIface = nullptr;
        const GC_ERROR nOpen = Fn<OpenIfFn>("TLOpenInterfaceWithAccessFlag")(hSystem, ids[0].c_str(), &hIface, nAccess);
        const uint32_t nValue = 0x01020304;
        size_t nSize = 4;
        // Without an open handle there is nothing to write to, so the open error is repeated: a
        // failed open with -1005 prints "-1005 write -1005".
        const GC_ERROR nWrite = nOpen == 0 ? Fn<WriteFn>("GCWritePort")(hIface, 0x4000, &nValue, &nSize) : nOpen;
        Line("access" + std::to_string(nAccess), std::to_string(nOpen) + " write " + std::to_string(nWrite));
        // Closed before the next round, so the earlier handle does not stand in the way of the
        // next open.
        if (nOpen == 0) Fn<CloseFn>("IFClose")(hIface);
    }
    void* hIface = nullptr;
    using OpenDefaultFn = GC_ERROR (*)(void*, const char*, void**);
    Line("ifopen", std::to_string(Fn<OpenDefaultFn>("TLOpenInterface")(hSystem, ids[0].c_str(), &hIface)));
    ReadDescription("if.", hIface, folder + "/card.zip");
    // Written as single bytes, so the register receives 1, 0, 0, 0 in that order whatever the byte
    // order of the host.
    const uint8_t trigger[4] = {1, 0, 0, 0};
    size_t nSize = 4;
    Line("trigger", std::to_string(Fn<WriteFn>("GCWritePort")(hIface, 0x50138, trigger, &nSize)));
    // 0x3E8 is 1000, so a register that keeps what was written makes the read line below show "0
    // 1000".
    const uint32_t nIntensity = 0x000003E8;
    nSize = 4;
    Line("write", std::to_string(Fn<WriteFn>("GCWritePort")(hIface, 0x4008, &nIntensity, &nSize)));
    uint32_t nBack = 0;
    nSize = 4;
    const GC_ERROR nRead = Fn<ReadFn>("GCReadPort")(hIface, 0x4008, &nBack, &nSize);
    Line("read", std::to_string(nRead) + " " + std::to_string(nBack));
    // Closed from the inside out: the interface, the system it came from, then the library.
    Line("ifclose", std::to_string(Fn<CloseFn>("IFClose")(hIface)));
    Line("tlclose", std::to_string(Fn<CloseFn>("TLClose")(hSystem)));
    Line("closelib", std::to_string(Fn<InitFn>("GCCloseLib")()));
    return 0;
}

// Initialises the library, lists the cards and opens one, the first by default: the interface handle.
void* OpenFirstInterface(void** phSystem, uint32_t nIndex = 0) {
    // The system handle goes back through phSystem, and the caller has to close both handles. Only
    // the initialisation and the final open are reported; a failure in between shows up as a
    // failed open.
    Line("init", std::to_string(Fn<InitFn>("GCInitLib")()));
    Fn<OpenFn>("TLOpen")(phSystem);
    uint8_t bChanged = 0;
    Fn<UpdateFn>("TLUpdateInterfaceList")(*phSystem, &bChanged, 1000);
    size_t nSize = 0;
    Fn<IdFn>("TLGetInterfaceID")(*phSystem, nIndex, nullptr, &nSize);
    // The extra zero byte guarantees a terminator. If the index does not exist and the size stays
    // 0, the id is an empty string instead of a null pointer.
    std::vector<char> id(nSize + 1);
    Fn<IdFn>("TLGetInterfaceID")(*phSystem, nIndex, id.data(), &nSize);
    // Stays null if the open fails, which Hold checks before closing.
    void* hIface = nullptr;
    using OpenDefaultFn = GC_ERROR (*)(void*, const char*, void**);
    Line("open", std::to_string(Fn<OpenDefaultFn>("TLOpenInterface")(*phSystem, id.data(), &hIface)));
    return hIface;
}

// Opens the first card with its trigger event running and reads one register: a consumer in
// the middle of its work.
void OpenAndListen() {
    // The handles are neither closed nor returned, so the system, the card and the event are all
    // still open when the caller exits or unloads the library.
    void* hSystem = nullptr;
    void* hIface = OpenFirstInterface(&hSystem);
    void* hEvent = nullptr;
    using RegisterFn = GC_ERROR (*)(void*, int32_t, void**);
    // The event is registered but its data is not fetched afterwards; what matters is that the
    // registration is active when the process leaves or unloads.
    Line("event", std::to_string(Fn<RegisterFn>("GCRegisterEvent")(hIface, 1002, &hEvent)));
    uint32_t nValue = 0;
    size_t nSize = 4;
    Line("read", std::to_string(Fn<ReadFn>("GCReadPort")(hIface, 0x4008, &nValue, &nSize)));
}

// Unloads the library and reports whether it left the process; its threads, had any stayed,
// would run into unmapped code while the process waits.
void Unload(void* pLibrary, const char* pPath) {
    // Gives up the reference main obtained. If the library really goes, the addresses in g_exports
    // are dead, so Fn must not be used after this.
    dlclose(pLibrary);
    // RTLD_NOLOAD loads nothing: it returns a handle only if the library is still in the process.
    // That handle counts as a new reference and is given back below.
    void* pStill = dlopen(pPath, RTLD_NOW | RTLD_NOLOAD);
    Line("unloaded", pStill == nullptr ? "1" : "0");
    if (pStill != nullptr) dlclose(pStill);
    // A crash during these 1.5 seconds ends the process by a signal, so the caller does not see
    // the expected status 24 or 25.
    usleep(1500000);
}

// Keeps the first card open so that another process can be tried against it, then closes
// everything in order.
int Hold() {
    void* hSystem = nullptr;
    void* hIface = OpenFirstInterface(&hSystem);
    std::string line;
    // Returns on a line and also at end of input, so closing the pipe releases the card as well.
    std::getline(std::cin, line);
    if (hIface != nullptr) Fn<CloseFn>("IFClose")(hIface);
    Fn<CloseFn>("TLClose")(hSystem);
    Line("closelib", std::to_string(Fn<InitFn>("GCCloseLib")()));
    return 0;
}

// Runs the library through one update of its list without opening an interface. It prints the
// result codes only, not the cards or the changed flag.
int List() {
    Line("init", std::to_string(Fn<InitFn>("GCInitLib")()));
    void* hSystem = nullptr;
    Line("tlopen", std::to_string(Fn<OpenFn>("TLOpen")(&hSystem)));
    uint8_t bChanged = 0;
    Line("update", std::to_string(Fn<UpdateFn>("TLUpdateInterfaceList")(hSystem, &bChanged, 1000)));
    Line("tlclose", std::to_string(Fn<CloseFn>("TLClose")(hSystem)));
    Line("closelib", std::to_string(Fn<InitFn>("GCCloseLib")()));
    return 0;
}

// How one kind of call went: calls, failures and the longest one.
struct CallTally {
    // The counters are plain integers, so one tally belongs to one thread at a time; Poll reads
    // them only after joining its thread.
    int nCalls = 0;
    int nFailed = 0;
    long long nLongestMs = 0;

    // Runs the call, adds it to the tally and passes its result on unchanged, so it can be wrapped
    // around a call without altering the logic.
    template <class Call>
    GC_ERROR Time(Call call) {
        const auto start = std::chrono::steady_clock::now();
        const GC_ERROR nRet = call();
        // Whole milliseconds, cut off and not rounded: a call of 0.9 ms counts as 0.
        const auto nMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        ++nCalls;
        nFailed += nRet != 0 ? 1 : 0;
        nLongestMs = std::max<long long>(nLongestMs, nMs);
        return nRet;
    }

    // Prints calls, failures and longest time in that order: "1200 0 3" means 1200 calls, none
    // failed, the slowest taking 3 ms.
    std::string Text() const {
        return std::to_string(nCalls) + " " + std::to_string(nFailed) + " " + std::to_string(nLongestMs);
    }
};

// Keeps a card busy from a second thread while the main thread waits on stdin, so that outside
// events can be staged meanwhile. The tallies then show whether calls failed or stalled, and the
// closing calls are timed separately.
int Poll() {
    void* hSystem = nullptr;
    void* hIface = OpenFirstInterface(&hSystem);
    void* hEvent = nullptr;
    using RegisterFn = GC_ERROR (*)(void*, int32_t, void**);
    Line("event", std::to_string(Fn<RegisterFn>("GCRegisterEvent")(hIface, 1002, &hEvent)));
    std::atomic<bool> bDone{false};
    // The thread uses these through references, so they have to outlive it; the join below ensures
    // that.
    CallTally reads, writes;
    std::thread poller([&] {
        // There is no pause between rounds, so a read or a write is under way nearly all the time.
        while (!bDone) {
            uint32_t nValue = 0;
            size_t nSize = 4;
            reads.Time([&] { return Fn<ReadFn>("GCReadPort")(hIface, 0x4008, &nValue, &nSize); });
            nValue = 500;
            // Set again before each call, because the previous one may have changed it.
            nSize = 4;
            writes.Time([&] { return Fn<WriteFn>("GCWritePort")(hIface, 0x4008, &nValue, &nSize); });
        }
    });
    // Tells the controlling program that the thread has been started and it may begin its part.
    Line("polling", "1");
    std::string line;
    std::getline(std::cin, line);
    bDone = true;
    // The join comes before any close, so the thread cannot use a closed handle and its tallies
    // are final when printed.
    poller.join();
    Line("reads", reads.Text());
    Line("writes", writes.Text());
    // Holds a single call, so its longest time is simply how long IFClose took. The tally for
    // GCCloseLib works the same way.
    CallTally closes;
    const GC_ERROR nIfClose = closes.Time([&] { return Fn<CloseFn>("IFClose")(hIface); });
    Line("ifclose", std::to_string(nIfClose) + " " + std::to_string(closes.nLongestMs));
    Line("tlclose", std::to_string(Fn<CloseFn>("TLClose")(hSystem)));
    CallTally closeLib;
    const GC_ERROR nCloseLib = closeLib.Time([] { return Fn<InitFn>("GCCloseLib")(); });
    Line("closelib", std::to_string(nCloseLib) + " " + std::to_string(closeLib.nLongestMs));
    return 0;
}

// What a forked child does: 0 when it went as it should.
int ForkedChild(const std::string& mode, void* hInherited) {
    // Each path ends in exit, so the child does not return into the parent's fork loop. Unlike
    // _exit, exit also runs the exit handlers and static destructors inherited from the parent,
    // the library's included.
    if (mode == "fork-exit") exit(0);
    // Status 3 means that closing the library failed in the child.
    if (mode == "fork-close") exit(Fn<InitFn>("GCCloseLib")() == 0 ? 0 : 3);
    // The parent's handles are not the child's; a road of its own, to the card the parent leaves
    // alone (the driver allows one process per card), is.
    uint32_t nValue = 0;
    size_t nSize = 4;
    // The inherited handle must be refused with exactly -1006. A successful read, or any other
    // error, ends the child with status 4.
    if (Fn<ReadFn>("GCReadPort")(hInherited, 0x4008, &nValue, &nSize) != -1006) exit(4);
    void* hSystem = nullptr;
    // Index 1 is the second card in the list, so this mode needs two. The lines printed on the way
    // go to the same output as the parent's, once per child.
    void* hIface = OpenFirstInterface(&hSystem, 1);
    // Repeated reads show that the child's own connection keeps working, not just its first call.
    // One failure gives status 5.
    for (int i = 0; i < 200; ++i) {
        nSize = 4;
        if (Fn<ReadFn>("GCReadPort")(hIface, 0x4008, &nValue, &nSize) != 0) exit(5);
    }
    // The library is closed with the child's system and interface still open, and must still
    // report success; otherwise the status is 6.
    exit(Fn<InitFn>("GCCloseLib")() == 0 ? 0 : 6);
}

// Forks ten children while a thread of the parent reads the card; reports how the children ended
// and how many of the parent's reads failed.
int ForkWhileReading(const std::string& mode) {
    void* hSystem = nullptr;
    void* hIface = OpenFirstInterface(&hSystem);
    void* hEvent = nullptr;
    using RegisterFn = GC_ERROR (*)(void*, int32_t, void**);
    Line("event", std::to_string(Fn<RegisterFn>("GCRegisterEvent")(hIface, 1002, &hEvent)));
    std::atomic<bool> bDone{false};
    // Counted by the reader thread; a fork should not disturb the parent's reads, so the expected
    // figure is 0.
    std::atomic<int> nFailures{0};
    std::thread reader([&] {
        while (!bDone) {
            uint32_t nValue = 0;
            size_t nSize = 4;
            if (Fn<ReadFn>("GCReadPort")(hIface, 0x4008, &nValue, &nSize) != 0) ++nFailures;
        }
    });
    std::string children;
    // Each child is collected before the next fork, so at most one is running and its status
    // cannot be confused with another's.
    for (int nChild = 0; nChild < 10; ++nChild) {
        const pid_t pid = fork();
        if (pid == 0) ForkedChild(mode, hIface);
        int status = 0;
        int nWaited = 0;
        // WNOHANG returns 0 while the child is running. Checking every 0.1 s up to 300 times gives
        // a child about 30 seconds.
        while (waitpid(pid, &status, WNOHANG) == 0 && nWaited < 300) {
            usleep(100000);
            ++nWaited;
        }
        // A child that used up its time is killed and then waited for without a limit, so it
        // leaves no zombie behind.
        if (nWaited == 300) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            children += " hung";
        } else {
            children += ' ';
            // A normal end gives the exit status, and death by a signal gives 100 plus its number:
            // SIGSEGV, 11, shows as 111, well clear of the statuses the child uses itself.
            children += std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
        }
    }
    bDone = true;
    // The reader has to finish before the interface is closed, or its last read could fail and be
    // counted against the forks.
    reader.join();
    // Drops the space in front of the first entry. The loop adds an entry for each child, so the
    // text is not empty here.
    Line("children", children.substr(1));
    Line("parentfailures", std::to_string(nFailures.load()));
    Line("ifclose", std::to_string(Fn<CloseFn>("IFClose")(hIface)));
    Line("tlclose", std::to_string(Fn<CloseFn>("TLClose")(hSystem)));
    Line("closelib", std::to_string(Fn<InitFn>("GCCloseLib")()));
    return 0;
}

std::string ProducerOnGenTLPath() {
    // The pointer size of this build picks the variable, because a process can only load libraries
    // of its own word size.
    const char* pFolders = std::getenv(sizeof(void*) == 8 ? "GENICAM_GENTL64_PATH" : "GENICAM_GENTL32_PATH");
    const std::string sFolders = pFolders != nullptr ? pFolders : "";
    // Walks a colon-separated list. For "/a:/b" it takes the part from 0 to 2, then from 3 to 5,
    // and stops when the start reaches 6. An unset variable gives one empty folder name, which
    // yields nothing.
    for (size_t nStart = 0; nStart <= sFolders.size();) {
        // After the last colon find returns npos, and the minimum turns that into the end of the
        // string.
        const size_t nEnd = std::min(sFolders.find(':', nStart), sFolders.size());
        const std::filesystem::path folder = sFolders.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        std::error_code error;
        std::vector<std::filesystem::path> producers;
        // With the error argument, a folder that is missing or unreadable gives an empty iteration
        // instead of an exception, so the search goes on to the next one.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".cti" && entry.is_regular_file(error)) producers.push_back(entry.path());
        // Directory order is unspecified, so the smallest path is taken to get the same producer
        // on every run. Later folders are not looked at once one has a match.
        if (!producers.empty()) return std::min_element(producers.begin(), producers.end())->string();
    }
    return {};
}

}  // namespace

// Status 2 stands for wrong usage, and 1 for a library that could not be found, loaded or fully
// resolved; the modes add their own.
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const bool bOnGenTLPath = std::string(argv[1]) == "--gentl-path";
    const std::string sLibrary = bOnGenTLPath ? ProducerOnGenTLPath() : argv[1];
    if (bOnGenTLPath) Line("found", sLibrary.empty() ? "none" : sLibrary);
    if (sLibrary.empty()) return 1;
    // RTLD_NOW makes a library with unresolved symbols fail here instead of at a later call, and
    // RTLD_LOCAL keeps its symbols from serving other libraries.
    void* pLibrary = dlopen(sLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (pLibrary == nullptr) {
        Line("load", dlerror());
        return 1;
    }
    int nMissing = 0;
    // The loop goes through the whole list even after a miss, so one run names every absent
    // export.
    for (const char* pName : kExports) {
        void* pFunction = dlsym(pLibrary, pName);
        if (pFunction == nullptr) Line("missing", pName);
        nMissing += pFunction == nullptr ? 1 : 0;
        // Missing names are stored as null too, which is why the count of resolved exports
        // subtracts them from the map's size.
        g_exports[pName] = pFunction;
    }
    Line("resolved", std::to_string(g_exports.size() - nMissing));
    // Beyond this point each stored address is non-null, so Fn can be called without a check.
    if (nMissing != 0) return 1;
    const std::string mode = argv[2];
    if (mode == "leave") {
        OpenAndListen();
        // exit runs the static destructors and exit handlers while the card and its event are
        // still open, which is the situation this mode sets up.
        exit(23);
    }
    if (mode == "unload") {
        // Only the library itself is initialised; no system is opened, in contrast to the mode
        // below.
        Line("init", std::to_string(Fn<InitFn>("GCInitLib")()));
        Unload(pLibrary, sLibrary.c_str());
        return 24;
    }
    if (mode == "unload-open") {
        OpenAndListen();
        Unload(pLibrary, sLibrary.c_str());
        return 25;
    }
    if (mode == "list") return List();
    if (mode == "poll") return Poll();
    // Any mode beginning with "fork-" lands here, and a suffix other than exit or close behaves
    // like fork-use.
    if (mode.rfind("fork-", 0) == 0) return ForkWhileReading(mode);
    // Road without a folder argument gets status 2, the same as an unknown mode.
    const int nResult = mode == "road" && argc > 3 ? Road(argv[3]) : (mode == "hold" ? Hold() : 2);
    // Road and Hold call GCCloseLib on their normal way out, so the library is unloaded after it
    // was closed.
    dlclose(pLibrary);
    return nResult;
}
