// The producer as multi-threaded consumers use it: several threads at once, handles used after
// their close, a card refused while another thread lists, events unregistered under a caller.
#include "LibLightController/LibLightController.h"
#include "driver_relay.h"
#include "producer_library.h"
#include "simulated_cards.h"
#include "support/fork_beside_threads.h"
#include "support/scheduler_times.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// These results are compared by value throughout the tests. A refused argument, a refused open and
// a wait that ran out must stay distinct from each other and from kInvalidHandle, because several
// tests check exactly which one came back.
const int32_t kInvalidParameter = -1009;
const int32_t kAccessDenied = -1005;
const int32_t kTimeout = -1011;

// The library initialised on the two simulated cards.
class ProducerConsumerThreads : public ::testing::Test {
protected:
    // GoogleTest skips the test body when this assertion fails, but still runs TearDown. TearDown
    // expects the close to answer 0, so a test that closes the library itself has to initialise it
    // again before it returns.
    void SetUp() override { ASSERT_EQ(producer.GCInitLib(), 0); }
    void TearDown() override { EXPECT_EQ(producer.GCCloseLib(), 0); }

    // Members are built in this order and destroyed in reverse, so the simulated cards exist
    // before the producer library object and outlive it.
    SimulatedCards cards;
    ProducerLibrary producer;
};

// Four threads make ten rounds each. Threads 0 and 2 ask for index 0 and threads 1 and 3 for index
// 1, so each of the two ids is opened by two threads at once, each through its own System handle.
TEST_F(ProducerConsumerThreads, SeveralThreadsOpenReadListAndCloseAtOnce) {
    std::atomic<int> nFailures{0};
    // The threads only add to one atomic count, and the main thread asserts it once after the
    // joins. A failure therefore tells that some step went wrong, not which one.
    auto expect = [&](bool bGood) {
        if (!bGood) ++nFailures;
    };
    std::vector<std::thread> threads;
    for (uint32_t nThread = 0; nThread < 4; ++nThread) {
        // nThread is captured by value because the loop changes it while earlier threads already
        // run. Everything else is captured by reference, which holds because all threads are
        // joined before those locals go out of scope.
        threads.emplace_back([&, nThread] {
            for (int nRound = 0; nRound < 10; ++nRound) {
                void* hSystem = nullptr;
                const std::string id = producer.OpenSystem(&hSystem, nThread % 2);
                expect(!id.empty());
                uint32_t nCount = 0;
                expect(producer.TLGetNumInterfaces(hSystem, &nCount) == 0 && nCount == 2);
                void* hIface = nullptr;
                expect(producer.TLOpenInterface(hSystem, id.c_str(), &hIface) == 0);
                uint32_t nValue = 0;
                size_t nSize = sizeof nValue;
                expect(producer.GCReadPort(hIface, 0x4008, &nValue, &nSize) == 0 && nSize == 4);
                uint32_t values[2] = {};
                // One stacked call reads two 4-byte registers into values[0] and values[1]. The
                // entry count goes in by pointer, so it is set anew before every stacked call.
                PORT_STACK_ENTRY entries[2] = {{0x4008, &values[0], 4}, {0x400C, &values[1], 4}};
                size_t nEntries = 2;
                expect(producer.GCReadPortStacked(hIface, entries, &nEntries) == 0);
                expect(producer.IFClose(hIface) == 0);
                expect(producer.TLClose(hSystem) == 0);
                // A closed handle used once more, while other threads make new Systems.
                nEntries = 2;
                // A closed handle has to be refused even while other threads are being given new
                // ones. If a new System got the same handle value, TLGetNumInterfaces would answer
                // 0 here and be counted as a failure.
                expect(producer.GCReadPortStacked(hSystem, entries, &nEntries) == kInvalidHandle);
                expect(producer.TLGetNumInterfaces(hSystem, &nCount) == kInvalidHandle);
                expect(producer.GCReadPort(hIface, 0x4008, &nValue, &nSize) == kInvalidHandle);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(nFailures.load(), 0);
}

// The handle passed is the address of a counter that another thread is incrementing. A test for
// writable memory that read the value and wrote it back would lose updates: it reads 100, the
// thread makes it 101, the 100 is written back, and the final count comes out one short.
TEST_F(ProducerConsumerThreads, AskingWhetherMemoryIsWritableLeavesAnotherThreadsUpdatesAlone) {
    // The stacked read tests its handle for writable memory before the lookup refuses it.
    std::atomic<uint32_t> counter{0};
    // The count has to be large enough for the main thread to get calls in before the incrementer
    // ends, since the loop looks at bDone before its first call and the test requires at least
    // one.
    const uint32_t nIncrements = 4000000;
    std::atomic<bool> bDone{false};
    std::thread incrementer([&] {
        for (uint32_t i = 0; i < nIncrements; ++i) counter.fetch_add(1);
        bDone = true;
    });
    uint32_t value = 0;
    PORT_STACK_ENTRY entry = {0x4008, &value, 4};
    int nCalls = 0;
    int nWrongAnswers = 0;
    while (!bDone) {
        size_t nEntries = 1;
        // The address is no handle of the producer, so kInvalidHandle is the only right answer.
        // Wrong answers are counted rather than asserted here, which keeps the loop tight against
        // the incrementer.
        if (producer.GCReadPortStacked(&counter, &entry, &nEntries) != kInvalidHandle) ++nWrongAnswers;
        ++nCalls;
    }
    incrementer.join();
    EXPECT_GT(nCalls, 0);
    EXPECT_EQ(nWrongAnswers, 0);
    // The atomic additions sum to exactly 4000000 unless something else wrote to the counter in
    // between.
    EXPECT_EQ(counter.load(), nIncrements);
}

TEST_F(ProducerConsumerThreads, ReadPortLeavesASizeOrBufferItRefusedUntouched) {
    void* hSystem = nullptr;
    ASSERT_FALSE(producer.OpenSystem(&hSystem, 0).empty());
    const long nPage = sysconf(_SC_PAGESIZE);
    // An anonymous mapping gives whole pages of a known protection: this one faults on any access,
    // the next one only on a write.
    void* pNone = mmap(nullptr, nPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* pReadOnly = mmap(nullptr, nPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pNone, MAP_FAILED);
    ASSERT_NE(pReadOnly, MAP_FAILED);
    uint32_t buffer = 0;
    size_t nSize = 4;
    // Each case has exactly one bad pointer and one good one, so a refusal can be traced to the
    // pointer the case names.
    const struct {
        void* pBuffer;
        size_t* piSize;
        const char* pWhat;
    } cases[] = {
        {&buffer, static_cast<size_t*>(pNone), "size in inaccessible memory"},
        {&buffer, static_cast<size_t*>(pReadOnly), "size in read-only memory"},
        {pNone, &nSize, "buffer in inaccessible memory"},
        {pReadOnly, &nSize, "buffer in read-only memory"},
    };
    for (const auto& each : cases) {
        // The size is set back to 4 for each case because a refused call clears it when it can.
        // Without this, the last case would start with a size of 0 left by the one before it.
        nSize = 4;
        EXPECT_EQ(producer.GCReadPort(hSystem, 0x1000, each.pBuffer, each.piSize), kInvalidParameter) << each.pWhat;
    }
    // This looks at the last case, where the buffer is read-only and the size is the local nSize.
    // The two cases with a bad size pointer never hand nSize to the call.
    EXPECT_EQ(nSize, 0u) << "a writable size is cleared on failure";
    munmap(pNone, nPage);
    munmap(pReadOnly, nPage);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

// Every buffer a consumer may pass, as each pointer argument of every export that looks at one:
// memory the call may use serves it, all else is refused before anything touches it, and nothing
// crashes. The Device and DataStream calls are made on the Interface handle, which their lookup
// refuses once the arguments have passed.
TEST_F(ProducerConsumerThreads, EveryCallChecksTheCallersBufferForWhatItDoesToIt) {
    void* hSystem = nullptr;
    void* hIface = nullptr;
    const std::string id = producer.OpenFirstInterface(&hSystem, &hIface);
    ASSERT_FALSE(id.empty());
    // The rows that open and close an interface use this second id, so that hIface stays open and
    // undisturbed for all the other rows.
    char otherId[128] = {};
    size_t nOtherIdSize = sizeof otherId;
    ASSERT_EQ(producer.TLGetInterfaceID(hSystem, 1, otherId, &nOtherIdSize), 0);
    void* hTrigger = nullptr;
    // The event rows need a live event handle. The GCRegisterEvent row replaces it as it runs, so
    // hTrigger must be a valid handle again when that row is done.
    ASSERT_EQ(producer.GCRegisterEvent(hIface, 1002, &hTrigger), 0);
    const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Pages whose protection each case sets, the last one inaccessible throughout.
    uint8_t* pPages =
        static_cast<uint8_t*>(mmap(nullptr, 5 * nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pPages, MAP_FAILED);
    // With the fifth page always inaccessible, a pointer two bytes before it has two usable bytes
    // and faults on the third. The four pages before it serve the mapped, read-only, inaccessible
    // and execute-read-write cases in that order.
    ASSERT_EQ(mprotect(pPages + 4 * nPage, nPage, PROT_NONE), 0);
    // A heap block below the program break with a whole page inside it, whose protection changes.
    std::vector<uint8_t*> blocks;
    // Stays null when none of the blocks lies below the break, and the heap cases are then removed
    // from the table.
    uint8_t* pHeapPage = nullptr;
    // An allocator may also serve a block from a separate mapping above the break, so up to 64
    // blocks are tried. They are all kept until the end, because a block freed here could simply
    // be handed out again on the next try.
    for (int i = 0; i < 64 && pHeapPage == nullptr; ++i) {
        uint8_t* pBlock = static_cast<uint8_t*>(malloc(3 * nPage));
        blocks.push_back(pBlock);
        // Rounds up to the next page boundary: with 0x1000-byte pages, a block at 0x5010 gives
        // 0x5010 + 0xFFF = 0x600F, masked to 0x6000. Rounding skips less than one page, so a block
        // of three always holds the whole page after it. Nothing but this block lies in that page,
        // so changing its protection hurts no other allocation.
        uint8_t* pInside = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(pBlock) + nPage - 1) & ~(nPage - 1));
        if (pInside + nPage <= static_cast<uint8_t*>(sbrk(0))) pHeapPage = pInside;
    }
    uint8_t stack[256] = {};
    // What the producer must accept the memory for: reading and writing, reading only, or nothing
    // at all.
    enum Use { WRITABLE, READABLE, NONE };
    struct Buffer {
        const char* pWhat;
        uint8_t* p;
        // The page whose protection the case sets, and how many bytes precede a page it may not use.
        uint8_t* pPage;
        int nProtection;
        // Limits how much the test itself may write when it fills the buffer. It is 2 for the
        // buffer at the edge, where a longer fill would fault in the test rather than in the call.
        size_t nRoom;
        Use use;
    };
    const int RW = PROT_READ | PROT_WRITE;
    // Every row of calls is run against every one of these. The execute-read-write page counts as
    // READABLE although its protection permits writes: a call that writes to its argument is
    // expected to refuse it. Two cases share the fourth page, one at its start and one at its last
    // two bytes, each setting the protection it needs.
    std::vector<Buffer> buffers = {
        {"on the stack", stack, nullptr, 0, sizeof stack, WRITABLE},
        {"in the heap below the break", pHeapPage, pHeapPage, RW, nPage, WRITABLE},
        {"in the heap below the break, read-only", pHeapPage, pHeapPage, PROT_READ, nPage, READABLE},
        {"in the heap below the break, inaccessible", pHeapPage, pHeapPage, PROT_NONE, nPage, NONE},
        {"in a mapped page", pPages, pPages, RW, nPage, WRITABLE},
        {"in a read-only page", pPages + nPage, pPages + nPage, PROT_READ, nPage, READABLE},
        {"in an inaccessible page", pPages + 2 * nPage, pPages + 2 * nPage, PROT_NONE, nPage, NONE},
        {"in an execute-read-write page", pPages + 3 * nPage, pPages + 3 * nPage, RW | PROT_EXEC, nPage, READABLE},
        {"too short, running into an inaccessible page", pPages + 4 * nPage - 2, pPages + 3 * nPage, RW, 2, NONE},
        {"null", nullptr, nullptr, 0, 0, NONE},
    };
    // The sanitizers' allocators keep no heap below the break: those buffers are then left out.
    if (pHeapPage == nullptr)
        std::erase_if(buffers, [](const Buffer& buffer) { return strstr(buffer.pWhat, "heap") != nullptr; });

    // What the argument holds before its protection is set, cut to the room the buffer has.
    using Fill = std::function<void(uint8_t*, size_t)>;
    auto text = [](std::string value) -> Fill {
        // The terminating zero is copied too if there is room. "device" takes 7 bytes, but in the
        // two-byte buffer only "de" arrives, so the string runs on into the inaccessible page and
        // the call has to refuse it.
        return [value](uint8_t* p, size_t nRoom) { memcpy(p, value.c_str(), std::min(nRoom, value.size() + 1)); };
    };
    auto number = [](auto value) -> Fill {
        // The width comes from the type of the argument, so callers write size_t(64) or
        // uint32_t(1000) rather than a bare literal, which would be filled in as an int.
        return [value](uint8_t* p, size_t nRoom) { memcpy(p, &value, std::min(nRoom, sizeof value)); };
    };
    // WRITES needs writable memory and READS needs readable memory. WHEN_USABLE marks an argument
    // that never makes the call fail, whatever memory it points to.
    enum Access { WRITES, READS, WHEN_USABLE };
    // As the expected answer for usable memory, this shows that the call got past its pointer
    // checks, since a refused pointer gives kInvalidParameter instead.
    const int32_t kNotImplemented = -1003;
    // A firmware file that is not there, and the progress of an upgrade that never ran.
    const int32_t kIo = -1010;
    const int32_t kNoUpgrade = -1002;
    // The lambdas in the table share these locals by reference for the arguments that are not
    // under test. Calls may change nSize, so a row that passes it sets it first with a comma
    // expression, as in nSize = 64 followed by the call.
    int32_t nType = 0;
    int32_t nCode = 0;
    uint8_t data[256] = {};
    size_t nSize = 0;
    void* hOut = nullptr;
    auto asSize = [](uint8_t* p) { return reinterpret_cast<size_t*>(p); };
    auto asType = [](uint8_t* p) { return reinterpret_cast<int32_t*>(p); };
    auto asText = [](uint8_t* p) { return reinterpret_cast<char*>(p); };
    auto asHandle = [](uint8_t* p) { return reinterpret_cast<void**>(p); };
    auto asCount = [](uint8_t* p) { return reinterpret_cast<uint32_t*>(p); };
    // The functions are fetched by name with the signature spelled out here. The compiler cannot
    // compare a name in a string with a signature, so each pair has to match the exported function
    // exactly.
    auto GCGetInfo = producer.Export<int32_t(int32_t, int32_t*, void*, size_t*)>("GCGetInfo");
    auto GCGetPortURL = producer.Export<int32_t(void*, char*, size_t*)>("GCGetPortURL");
    auto TLGetInfo = producer.Export<int32_t(void*, int32_t, int32_t*, void*, size_t*)>("TLGetInfo");
    auto IFGetInfo = producer.Export<int32_t(void*, int32_t, int32_t*, void*, size_t*)>("IFGetInfo");
    auto IFGetParentTL = producer.Export<int32_t(void*, void**)>("IFGetParentTL");
    auto IFGetDeviceID = producer.Export<int32_t(void*, uint32_t, char*, size_t*)>("IFGetDeviceID");
    auto IFGetDeviceInfo =
        producer.Export<int32_t(void*, const char*, int32_t, int32_t*, void*, size_t*)>("IFGetDeviceInfo");
    auto IFSetRemoteDeviceIP = producer.Export<int32_t(void*, const char*, uint32_t, uint32_t)>("IFSetRemoteDeviceIP");
    auto IFSetRemoteDeviceIPConfig =
        producer.Export<int32_t(void*, const char*, uint32_t)>("IFSetRemoteDeviceIPConfig");
    auto EventGetDataInfo =
        producer.Export<int32_t(void*, const void*, size_t, int32_t, int32_t*, void*, size_t*)>("EventGetDataInfo");
    auto DevGetDataStreamID = producer.Export<int32_t(void*, uint32_t, char*, size_t*)>("DevGetDataStreamID");
    auto DevGetNumDataStreams = producer.Export<int32_t(void*, uint32_t*)>("DevGetNumDataStreams");
    auto DevGetParentIF = producer.Export<int32_t(void*, void**)>("DevGetParentIF");
    auto DevGetPort = producer.Export<int32_t(void*, void**)>("DevGetPort");
    auto DevOpenDataStream = producer.Export<int32_t(void*, const char*, void**)>("DevOpenDataStream");
    auto DSAllocAndAnnounceBuffer = producer.Export<int32_t(void*, size_t, void*, void**)>("DSAllocAndAnnounceBuffer");
    auto DSAnnounceBuffer = producer.Export<int32_t(void*, void*, size_t, void*, void**)>("DSAnnounceBuffer");
    auto DSGetBufferChunkData = producer.Export<int32_t(void*, void*, void*, size_t*)>("DSGetBufferChunkData");
    auto DSGetBufferID = producer.Export<int32_t(void*, uint32_t, void**)>("DSGetBufferID");
    auto DSGetInfo = producer.Export<int32_t(void*, int32_t, int32_t*, void*, size_t*)>("DSGetInfo");
    auto DSGetParentDev = producer.Export<int32_t(void*, void**)>("DSGetParentDev");
    auto DSRevokeBufferEx = producer.Export<int32_t(void*, void*, void**, void**)>("DSRevokeBufferEx");
    const struct {
        const char* pWhat;
        Access access;
        // Answered for a usable buffer and for a null one.
        int32_t nUsable;
        // Null is kept apart from unusable memory because some outputs are optional: GCGetInfo
        // answers 0 for a null buffer but kInvalidParameter for a null type or size.
        int32_t nNull;
        // Needed where the call reads the argument, including sizes, which are read before they
        // are written. Rows without a fill leave the memory as the previous row left it.
        Fill fill;
        std::function<int32_t(uint8_t*)> call;
    } calls[] = {
        {"GCGetInfo, buffer", WRITES, 0, 0, nullptr,
         [&](uint8_t* p) { return nSize = 64, GCGetInfo(0, &nType, p, &nSize); }},
        {"GCGetInfo, type", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return nSize = sizeof data, GCGetInfo(0, asType(p), data, &nSize); }},
        {"GCGetInfo, size", WRITES, 0, kInvalidParameter, number(size_t(64)),
         [&](uint8_t* p) { return GCGetInfo(0, &nType, data, asSize(p)); }},
        {"GCGetLastError, text", WRITES, 0, 0, nullptr,
         [&](uint8_t* p) { return nSize = 64, producer.GCGetLastError(&nCode, asText(p), &nSize); }},
        {"GCGetLastNIVRACCError", WRITES, 0, 0, nullptr,
         [&](uint8_t* p) { return producer.GCGetLastNIVRACCError(asType(p)); }},
        {"GCGetPortInfo, buffer", WRITES, 0, 0, nullptr,
         [&](uint8_t* p) { return nSize = 64, producer.GCGetPortInfo(hIface, 0, &nType, p, &nSize); }},
        {"GCGetPortURL, text", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return nSize = 128, GCGetPortURL(hIface, asText(p), &nSize); }},
        {"GCGetNumPortURLs", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return producer.GCGetNumPortURLs(hIface, asCount(p)); }},
        {"GCGetPortURLInfo, buffer", WRITES, 0, 0, nullptr,
         [&](uint8_t* p) { return nSize = 128, producer.GCGetPortURLInfo(hIface, 0, 0, &nType, p, &nSize); }},
        {"GCReadPort, buffer", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return nSize = 4, producer.GCReadPort(hIface, 0x4000, p, &nSize); }},
        {"GCReadPort, size", WRITES, 0, kInvalidParameter, number(size_t(4)),
         [&](uint8_t* p) { return producer.GCReadPort(hIface, 0x4000, data, asSize(p)); }},
        {"GCWritePort, buffer", READS, 0, kInvalidParameter, number(uint32_t(1000)),
         [&](uint8_t* p) { return nSize = 4, producer.GCWritePort(hIface, 0x4008, p, &nSize); }},
        {"GCReadPortStacked, entry's buffer", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) {
             // Only the pointer inside the entry is under test. The entry and the count lie on the
             // stack, so a refusal comes from checking what the entry points to.
             PORT_STACK_ENTRY entry = {0x4000, p, 4};
             size_t nEntries = 1;
             return producer.GCReadPortStacked(hIface, &entry, &nEntries);
         }},
        {"GCWritePortStacked, entry's buffer", READS, 0, kInvalidParameter, number(uint32_t(1000)),
         [&](uint8_t* p) {
             PORT_STACK_ENTRY entry = {0x4008, p, 4};
             size_t nEntries = 1;
             return producer.GCWritePortStacked(hIface, &entry, &nEntries);
         }},
        {"GCLoadUpgradeFile, path", READS, kIo, kInvalidParameter, text("/nonexistent/firmware.bin"),
         [&](uint8_t* p) { return producer.GCLoadUpgradeFile(hIface, asText(p)); }},
        {"GCGetUpgradeProcess", WRITES, kNoUpgrade, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return producer.GCGetUpgradeProcess(hIface, asType(p)); }},
        {"GCRegisterEvent, handle", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) {
             // The interface's one event is made again through the buffer.
             EXPECT_EQ(producer.GCUnregisterEvent(hIface, 1002), 0);
             const int32_t nRet = producer.GCRegisterEvent(hIface, 1002, asHandle(p));
             // The buffer is read back only after success, because after a refusal it may be
             // unreadable or null. A refused call leaves no event registered, so the next step
             // makes one through the local variable for the later event rows.
             hTrigger = nRet == 0 ? *asHandle(p) : nullptr;
             if (nRet != 0) {
                 EXPECT_EQ(producer.GCRegisterEvent(hIface, 1002, &hTrigger), 0);
             }
             return nRet;
         }},
        {"TLOpen, handle", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) {
             const int32_t nRet = producer.TLOpen(asHandle(p));
             if (nRet == 0) {
                 // The row closes what it opened, so running it against every buffer leaves no
                 // extra System open. The handle can be read back here because the call has just
                 // written it.
                 EXPECT_EQ(producer.TLClose(*asHandle(p)), 0);
             }
             return nRet;
         }},
        {"TLGetInfo, buffer", WRITES, 0, 0, nullptr,
         [&](uint8_t* p) { return nSize = 64, TLGetInfo(hSystem, 0, &nType, p, &nSize); }},
        {"TLGetNumInterfaces", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return producer.TLGetNumInterfaces(hSystem, asCount(p)); }},
        {"TLGetInterfaceID, text", WRITES, 0, 0, nullptr,
         [&](uint8_t* p) { return nSize = 64, producer.TLGetInterfaceID(hSystem, 0, asText(p), &nSize); }},
        {"TLGetInterfaceID, size", WRITES, 0, kInvalidParameter, number(size_t(64)),
         [&](uint8_t* p) { return producer.TLGetInterfaceID(hSystem, 0, asText(data), asSize(p)); }},
        {"TLGetInterfaceInfo, id", READS, 0, kInvalidParameter, text(id),
         [&](uint8_t* p) {
             return nSize = 64, producer.TLGetInterfaceInfo(hSystem, asText(p), 1008, &nType, data, &nSize);
         }},
        {"TLGetInterfaceInfo, buffer", WRITES, 0, 0, nullptr,
         [&](uint8_t* p) {
             return nSize = 64, producer.TLGetInterfaceInfo(hSystem, id.c_str(), 1008, &nType, p, &nSize);
         }},
        {"TLOpenInterface, id", READS, 0, kInvalidParameter, text(otherId),
         [&](uint8_t* p) {
             const int32_t nRet = producer.TLOpenInterface(hSystem, asText(p), &hOut);
             if (nRet == 0) {
                 // Closing at once lets the same id be opened again by the next buffer's run of
                 // this row and by the row that opens with an access flag.
                 EXPECT_EQ(producer.IFClose(hOut), 0);
             }
             return nRet;
         }},
        {"TLOpenInterfaceWithAccessFlag, handle", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) {
             const int32_t nRet = producer.TLOpenInterfaceWithAccessFlag(hSystem, otherId, asHandle(p), 2);
             if (nRet == 0) {
                 EXPECT_EQ(producer.IFClose(*asHandle(p)), 0);
             }
             return nRet;
         }},
        // The flag is written when it can be, and never refused.
        {"TLUpdateInterfaceList, flag", WHEN_USABLE, 0, 0, nullptr,
         [&](uint8_t* p) { return producer.TLUpdateInterfaceList(hSystem, p, 1000); }},
        {"IFGetInfo, buffer", WRITES, 0, 0, nullptr,
         [&](uint8_t* p) { return nSize = 64, IFGetInfo(hIface, 0, &nType, p, &nSize); }},
        {"IFGetNumDevices", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return producer.IFGetNumDevices(hIface, asCount(p)); }},
        {"IFGetParentTL, handle", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return IFGetParentTL(hIface, asHandle(p)); }},
        {"IFGetVersionString, version", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return producer.IFGetVersionString(hIface, asText(p), 64, asText(data), sizeof data); }},
        {"IFGetVersionString, driver", WRITES, 0, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return producer.IFGetVersionString(hIface, asText(data), 64, asText(p), 128); }},
        // The flag is only read for the log line, when it can be.
        {"IFUpdateDeviceList, flag", WHEN_USABLE, kNotImplemented, kNotImplemented, nullptr,
         [&](uint8_t* p) { return producer.IFUpdateDeviceList(hIface, p, 100); }},
        {"IFGetDeviceID, size", WRITES, kNotImplemented, kInvalidParameter, number(size_t(64)),
         [&](uint8_t* p) { return IFGetDeviceID(hIface, 0, asText(data), asSize(p)); }},
        {"IFGetDeviceInfo, id", READS, kNotImplemented, kInvalidParameter, text("device"),
         [&](uint8_t* p) { return nSize = 64, IFGetDeviceInfo(hIface, asText(p), 0, &nType, data, &nSize); }},
        {"IFGetDeviceInfo, type", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return nSize = 64, IFGetDeviceInfo(hIface, "device", 0, asType(p), data, &nSize); }},
        {"IFOpenDevice, id", READS, kNotImplemented, kInvalidParameter, text("device"),
         [&](uint8_t* p) { return producer.IFOpenDevice(hIface, asText(p), 2, &hOut); }},
        {"IFOpenDevice, handle", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return producer.IFOpenDevice(hIface, "device", 2, asHandle(p)); }},
        {"IFSetRemoteDeviceIP, id", READS, kNotImplemented, kInvalidParameter, text("device"),
         [&](uint8_t* p) { return IFSetRemoteDeviceIP(hIface, asText(p), 0x0A000001, 0xFFFFFF00); }},
        {"IFSetRemoteDeviceIPConfig, id", READS, kNotImplemented, kInvalidParameter, text("device"),
         [&](uint8_t* p) { return IFSetRemoteDeviceIPConfig(hIface, asText(p), 0); }},
        {"EventGetData, buffer", WRITES, kTimeout, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return nSize = 16, producer.EventGetData(hTrigger, p, &nSize, 0); }},
        {"EventGetInfo, buffer", WRITES, 0, 0, nullptr,
         [&](uint8_t* p) { return nSize = 4, producer.EventGetInfo(hTrigger, 0, &nType, p, &nSize); }},
        {"EventGetDataInfo, data", READS, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return nSize = 64, EventGetDataInfo(hTrigger, p, 16, 0, &nType, data, &nSize); }},
        {"EventGetDataInfo, buffer", WRITES, kNotImplemented, kNotImplemented, nullptr,
         [&](uint8_t* p) { return nSize = 64, EventGetDataInfo(hTrigger, data, 16, 0, &nType, p, &nSize); }},
        {"DevGetDataStreamID, size", WRITES, kNotImplemented, kInvalidParameter, number(size_t(64)),
         [&](uint8_t* p) { return DevGetDataStreamID(hIface, 0, asText(data), asSize(p)); }},
        {"DevGetInfo, type", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return nSize = 64, producer.DevGetInfo(hIface, 0, asType(p), data, &nSize); }},
        {"DevGetNumDataStreams", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return DevGetNumDataStreams(hIface, asCount(p)); }},
        {"DevGetParentIF, handle", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return DevGetParentIF(hIface, asHandle(p)); }},
        {"DevGetPort, handle", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return DevGetPort(hIface, asHandle(p)); }},
        {"DevOpenDataStream, id", READS, kNotImplemented, kInvalidParameter, text("stream"),
         [&](uint8_t* p) { return DevOpenDataStream(hIface, asText(p), &hOut); }},
        {"DSAllocAndAnnounceBuffer, handle", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return DSAllocAndAnnounceBuffer(hIface, 64, nullptr, asHandle(p)); }},
        {"DSAnnounceBuffer, buffer", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return DSAnnounceBuffer(hIface, p, 64, nullptr, &hOut); }},
        {"DSGetBufferChunkData, count", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return DSGetBufferChunkData(hIface, data, nullptr, asSize(p)); }},
        {"DSGetBufferID, handle", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return DSGetBufferID(hIface, 0, asHandle(p)); }},
        {"DSGetInfo, size", WRITES, kNotImplemented, kInvalidParameter, number(size_t(64)),
         [&](uint8_t* p) { return DSGetInfo(hIface, 0, &nType, data, asSize(p)); }},
        {"DSGetParentDev, handle", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return DSGetParentDev(hIface, asHandle(p)); }},
        {"DSRevokeBufferEx, buffer's place", WRITES, kNotImplemented, kInvalidParameter, nullptr,
         [&](uint8_t* p) { return DSRevokeBufferEx(hIface, data, asHandle(p), nullptr); }},
    };
    // The memory is the outer loop and the calls the inner one, so the failure message names both
    // the argument and the kind of memory.
    for (const auto& buffer : buffers) {
        for (const auto& call : calls) {
            // The page is made writable first because the previous row left it with the case's own
            // protection, and filling a read-only or inaccessible page would crash the test. Only
            // after the fill does it get the protection under test, so the three steps cannot
            // change places.
            if (buffer.pPage != nullptr) {
                ASSERT_EQ(mprotect(buffer.pPage, nPage, RW), 0);
            }
            if (buffer.p != nullptr && call.fill) call.fill(buffer.p, buffer.nRoom);
            if (buffer.pPage != nullptr) {
                ASSERT_EQ(mprotect(buffer.pPage, nPage, buffer.nProtection), 0);
            }
            // For a read-only page this is true for GCWritePort's buffer, which is only read, and
            // the call must answer 0. It is false for GCReadPort's buffer, which is written, and
            // that call must answer kInvalidParameter.
            const bool bUsable = call.access == WHEN_USABLE || buffer.use == WRITABLE ||
                                 (buffer.use == READABLE && call.access == READS);
            // Null is decided first, since its answer differs from call to call and does not
            // follow from what the memory permits.
            const int32_t nExpected = buffer.p == nullptr ? call.nNull : bUsable ? call.nUsable : kInvalidParameter;
            EXPECT_EQ(call.call(buffer.p), nExpected) << call.pWhat << ", buffer " << buffer.pWhat;
        }
    }
    // The last heap case leaves the page inaccessible. It must be writable again before the block
    // is freed, because the allocator may write into memory it takes back.
    if (pHeapPage != nullptr) {
        ASSERT_EQ(mprotect(pHeapPage, nPage, RW), 0);
    }
    for (uint8_t* pBlock : blocks) free(pBlock);
    munmap(pPages, 5 * nPage);
    // The event is found by its interface and event id, not by handle, so this works whichever
    // call registered it last.
    EXPECT_EQ(producer.GCUnregisterEvent(hIface, 1002), 0);
    EXPECT_EQ(producer.IFClose(hIface), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

// The same addresses are used again and again while their protection changes between calls. An
// answer remembered from an earlier call would let a transfer write to a page that has since
// become read-only, or refuse one that is writable again.
TEST_F(ProducerConsumerThreads, PointerChecksFollowTheMemoryAsItIsAtEachCall) {
    void* hSystem = nullptr;
    void* hIface = nullptr;
    const std::string id = producer.OpenFirstInterface(&hSystem, &hIface);
    ASSERT_FALSE(id.empty());
    // A writable page followed by one that may not be touched at all.
    const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    uint8_t* pPages =
        static_cast<uint8_t*>(mmap(nullptr, 2 * nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pPages, MAP_FAILED);
    ASSERT_EQ(mprotect(pPages + nPage, nPage, PROT_NONE), 0);
    uint8_t* pNone = pPages + nPage;
    // A 4-byte value here has its first two bytes in the writable page and the other two in the
    // inaccessible one, so a check of the start address alone would pass it.
    uint8_t* pEdge = pPages + nPage - 2;  // two bytes before the page that faults
    uint32_t* pValue = reinterpret_cast<uint32_t*>(pPages);
    size_t nSize = 4;
    auto read = [&](void* pBuffer, size_t* piSize) { return producer.GCReadPort(hIface, 0x4008, pBuffer, piSize); };

    // A buffer made read-only after a read that used it, and writable again.
    EXPECT_EQ(read(pValue, &nSize), 0);
    ASSERT_EQ(mprotect(pPages, nPage, PROT_READ), 0);
    // The size is passed by pointer and cleared on failure, so it is set to 4 again before each
    // read. Otherwise a later call could fail because of its size rather than its buffer.
    nSize = 4;
    EXPECT_EQ(read(pValue, &nSize), kInvalidParameter);
    ASSERT_EQ(mprotect(pPages, nPage, PROT_READ | PROT_WRITE), 0);
    nSize = 4;
    EXPECT_EQ(read(pValue, &nSize), 0);
    // A buffer that runs into the page that faults, and a size no transfer can have.
    nSize = 4;
    EXPECT_EQ(read(pEdge, &nSize), kInvalidParameter);
    // This is half of the whole 64-bit range, far more than any buffer can span, while the buffer
    // itself is good. The refusal must come from the length.
    nSize = size_t(1) << 63;
    EXPECT_EQ(read(pValue, &nSize), kInvalidParameter);

    // Writes: the size is read and cleared on failure, the data read whole.
    const uint32_t nIntensity = 1000;
    // The data to write is good in this call and the next, and only the size pointer is bad: first
    // it cannot be read, then it can be read but not cleared.
    size_t* pSizeInNone = reinterpret_cast<size_t*>(pNone);
    EXPECT_EQ(producer.GCWritePort(hIface, 0x4008, &nIntensity, pSizeInNone), kInvalidParameter);
    ASSERT_EQ(mprotect(pPages, nPage, PROT_READ), 0);
    EXPECT_EQ(producer.GCWritePort(hIface, 0x4008, &nIntensity, reinterpret_cast<size_t*>(pPages)), kInvalidParameter);
    ASSERT_EQ(mprotect(pPages, nPage, PROT_READ | PROT_WRITE), 0);
    nSize = 4;
    // Here the size is good and the data is not: two of its four bytes are readable, which must
    // not be enough to send a value.
    EXPECT_EQ(producer.GCWritePort(hIface, 0x4008, pEdge, &nSize), kInvalidParameter);

    // Stacked calls check each entry's buffer as the transfer uses it.
    PORT_STACK_ENTRY entries[2] = {{0x4008, pValue, 4}, {0x400C, pEdge, 4}};
    size_t nEntries = 2;
    EXPECT_EQ(producer.GCReadPortStacked(hIface, entries, &nEntries), kInvalidParameter);
    nEntries = 2;
    EXPECT_EQ(producer.GCWritePortStacked(hIface, entries, &nEntries), kInvalidParameter);
    // The second entry now has a good buffer and an impossible size, which separates the check of
    // the length from the check of the address.
    entries[1].pBuffer = pValue;
    entries[1].Size = size_t(1) << 63;
    nEntries = 2;
    EXPECT_EQ(producer.GCReadPortStacked(hIface, entries, &nEntries), kInvalidParameter);
    // With both entries good the same call succeeds, which shows that the refusals above came from
    // the second entry and not from the array, the handle or the count.
    entries[1].Size = 4;
    nEntries = 2;
    EXPECT_EQ(producer.GCReadPortStacked(hIface, entries, &nEntries), 0);

    // A flag the call only reports in its log line.
    EXPECT_EQ(producer.IFUpdateDeviceList(hIface, pNone, 100), -1003);
    munmap(pPages, 2 * nPage);
    EXPECT_EQ(producer.IFClose(hIface), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

TEST_F(ProducerConsumerThreads, ListingWhileTheDriverRefusesAnOpenOnAnotherThreadIsSafe) {
    // Sent before the threads start, so that every open in this test meets the refusal and none
    // can slip through earlier.
    cards.simulator.Command("process 0");
    void* hSystem = nullptr;
    const std::string id = producer.OpenSystem(&hSystem, 0);
    ASSERT_FALSE(id.empty());
    std::atomic<bool> bDone{false};
    std::atomic<int> nListFailures{0};
    // Lists without a pause on the same System handle that the main thread opens through, so the
    // two calls overlap again and again over its thirty tries.
    std::thread lister([&] {
        while (!bDone) {
            uint8_t bChanged = 0;
            if (producer.TLUpdateInterfaceList(hSystem, &bChanged, 1000) != 0) ++nListFailures;
        }
    });
    int nOtherAnswers = 0;
    for (int i = 0; i < 30; ++i) {
        void* hIface = nullptr;
        // The driver's refusal must reach the caller as kAccessDenied even while the list is being
        // refreshed. No open succeeds, so there is no interface to close afterwards.
        if (producer.TLOpenInterface(hSystem, id.c_str(), &hIface) != kAccessDenied) ++nOtherAnswers;
    }
    bDone = true;
    lister.join();
    EXPECT_EQ(nOtherAnswers, 0) << "the driver allows no process";
    EXPECT_EQ(nListFailures.load(), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

TEST_F(ProducerConsumerThreads, EventCallsOnAnEventBeingUnregisteredNeverReachTheDeletedObject) {
    void* hSystem = nullptr;
    const std::string id = producer.OpenSystem(&hSystem, 0);
    void* hIface = nullptr;
    ASSERT_EQ(producer.TLOpenInterface(hSystem, id.c_str(), &hIface), 0);
    // Passes the current handle from the registering loop to the callers. It is not cleared on
    // unregistering, so the callers go on using a handle that has gone until the next round stores
    // a new one. That is the situation the test is after.
    std::atomic<void*> hEvent{nullptr};
    std::atomic<bool> bDone{false};
    std::atomic<int> nOtherAnswers{0};
    std::vector<std::thread> callers;
    for (int nCaller = 0; nCaller < 3; ++nCaller) {
        callers.emplace_back([&, nCaller] {
            while (!bDone) {
                void* h = hEvent.load();
                // No event exists before the first round, so the callers spin until a handle is
                // stored.
                if (h == nullptr) continue;
                int32_t nRet = 0;
                // Each caller covers one kind of use: the first waits for data for at most 1 ms at
                // a time, the second asks for information, and the third kills a wait and then
                // flushes if the kill succeeded. nRet always holds the result of the last call
                // made.
                if (nCaller == 0) {
                    uint8_t record[16];
                    size_t nSize = sizeof record;
                    nRet = producer.EventGetData(h, record, &nSize, 1);
                } else if (nCaller == 1) {
                    int32_t nType = 0;
                    size_t nQueued = 0, nSize = sizeof nQueued;
                    nRet = producer.EventGetInfo(h, 1, &nType, &nQueued, &nSize);
                } else if ((nRet = producer.EventKill(h)) == 0)
                    nRet = producer.EventFlush(h);
                // Success, a time-out, a wait ended by a kill or the handle already gone.
                if (nRet != 0 && nRet != -1011 && nRet != -1012 && nRet != kInvalidHandle) ++nOtherAnswers;
            }
        });
    }
    for (int nRound = 0; nRound < 40; ++nRound) {
        void* h = nullptr;
        ASSERT_EQ(producer.GCRegisterEvent(hIface, 1002, &h), 0);
        hEvent = h;
        // Gives the callers a chance to pick up the new handle and be inside a call when the event
        // is unregistered. Unregistering must come before the next round, which registers the same
        // event id again.
        std::this_thread::yield();
        ASSERT_EQ(producer.GCUnregisterEvent(hIface, 1002), 0);
    }
    bDone = true;
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(nOtherAnswers.load(), 0);
    EXPECT_EQ(producer.IFClose(hIface), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

TEST_F(ProducerConsumerThreads, ClosingAnInterfaceReleasesAConsumerWaitingForARawEventBeforeItsObjectGoes) {
    void* hSystem = nullptr;
    const std::string id = producer.OpenSystem(&hSystem, 0);
    void* hIface = nullptr;
    ASSERT_EQ(producer.TLOpenInterface(hSystem, id.c_str(), &hIface), 0);
    void* hEvent = nullptr;
    ASSERT_EQ(producer.GCRegisterEvent(hIface, 1003, &hEvent), 0);
    std::atomic<bool> bCalling{false};
    // A plain variable is enough because the waiter writes it before it ends and the main thread
    // reads it only after the join.
    int32_t nWaited = 0;
    std::thread waiter([&] {
        uint8_t packet[256];
        size_t nSize = sizeof packet;
        bCalling = true;
        // Ten seconds is far longer than the 200 ms the main thread lets pass, so a wait that
        // merely ran out would give -1011, which the test does not accept.
        nWaited = producer.EventGetData(hEvent, packet, &nSize, 10000);
    });
    while (!bCalling) std::this_thread::yield();
    // Most likely inside its read by now; the close must hold for it either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(producer.IFClose(hIface), 0);
    waiter.join();
    // Two answers are right: -1012 if the waiter was already inside its wait when the close ended
    // it, and kInvalidHandle if it entered the call only after the event had gone.
    EXPECT_TRUE(nWaited == -1012 || nWaited == kInvalidHandle) << nWaited;
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

// The threads of this process, by id.
std::set<pid_t> Threads() {
    std::set<pid_t> threads;
    // Linux keeps one directory per live thread here, named by its id, so the result is a
    // snapshot. Two of them taken around a call show which threads the call started.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.insert(std::stoi(entry.path().filename()));
    return threads;
}

// CPU time a thread of this process has used, from the thread's own CPU clock; -1 once it is gone.
double ThreadCpuSeconds(pid_t tid) {
    // Linux encodes a thread's CPU clock as its inverted id moved up three bits, with 6 in the low
    // bits for the scheduler's clock of a single thread. Thread 1000 gives ~1000 = -1001, times 8
    // = -8008, or 6 = -8002. Multiplying stands in for shifting a negative number.
    const clockid_t clock = static_cast<clockid_t>((~static_cast<clockid_t>(tid)) * 8) | 6;
    timespec used = {};
    // The clock can no longer be read once the thread has ended. Callers use the negative result
    // as their sign that it is gone, so it must stay below any real time.
    if (clock_gettime(clock, &used) != 0) return -1;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

TEST_F(ProducerConsumerThreads, TheTriggerThreadRestsAndEndsOnceTheDriverServiceIsGone) {
    void* hSystem = nullptr;
    const std::string id = producer.OpenSystem(&hSystem, 0);
    void* hIface = nullptr;
    ASSERT_EQ(producer.TLOpenInterface(hSystem, id.c_str(), &hIface), 0);
    // Taken after the interface is open, so that threads started by opening it are not mistaken
    // for the event's thread.
    const std::set<pid_t> before = Threads();
    void* hEvent = nullptr;
    ASSERT_EQ(producer.GCRegisterEvent(hIface, 1002, &hEvent), 0);
    std::vector<pid_t> eventThreads;
    for (pid_t tid : Threads())
        if (before.count(tid) == 0) eventThreads.push_back(tid);
    // The rest of the test follows a single thread id, so exactly one new thread must have
    // appeared between the two snapshots.
    ASSERT_EQ(eventThreads.size(), 1u);
    const pid_t tid = eventThreads.front();

    cards.simulator.Kill();
    // The first reading comes after the kill, so only the time spent facing a dead driver service
    // is measured.
    const double dStart = ThreadCpuSeconds(tid);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double dEnd = ThreadCpuSeconds(tid);
    ASSERT_GE(dStart, 0);
    ASSERT_GE(dEnd, 0) << "the thread is still waiting between its tries";
    // Over the 3 s this allows 0.15 s of CPU time. A thread that retried its read without resting
    // would use far more.
    EXPECT_LT(dEnd - dStart, 0.05 * 3) << "under 5 % of a core";

    // Ten failed reads in a row end the thread; the event stays registered until unregistered.
    for (int i = 0; i < 600 && ThreadCpuSeconds(tid) >= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(ThreadCpuSeconds(tid), 0) << "the thread ended";
    // The event outlives its thread: unregistering must still find it and answer 0, although no
    // thread is left to stop.
    EXPECT_EQ(producer.GCUnregisterEvent(hIface, 1002), 0);
    EXPECT_EQ(producer.IFClose(hIface), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

TEST_F(ProducerConsumerThreads, AForkWaitsForNoListingThatTheDriverServiceHoldsUp) {
    void* hSystem = nullptr;
    ASSERT_FALSE(producer.OpenSystem(&hSystem, 0).empty());
    std::atomic<bool> bDone{false};
    std::atomic<int> nListings{0};
    // Keeps a listing under way nearly all the time and counts each one when it ends, whatever its
    // result, since listings against the stopped driver are expected to fail.
    std::thread lister([&] {
        while (!bDone) {
            uint8_t bChanged = 0;
            producer.TLUpdateInterfaceList(hSystem, &bChanged, 5000);
            ++nListings;
        }
    });
    while (nListings == 0) std::this_thread::yield();
    // At least one listing has ended by now, so the lister is known to be running when the driver
    // service stops.
    cards.simulator.Stop();
    // Once the listing the stop found has ended, the next one waits for the driver service's
    // list of cards, at most 5 s, holding the driver lock.
    const int nStopped = nListings;
    while (nListings == nStopped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Leaves the lister time to start its next listing and settle into the wait. With the 500 ms
    // after the fork this makes 800 ms, well inside the 5 s the listing may take, so its count
    // should not move on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int nBefore = nListings;
    const pid_t child = fork();
    // The child leaves with _exit so that it runs none of the destructors or exit handlers it
    // copied from the parent.
    if (child == 0) _exit(0);
    // A fork that waited for the listing comes back after it; the lister then counts it at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Had the fork waited, the listing would have ended before the fork returned, and the lister
    // would have raised the count during the half second since.
    EXPECT_EQ(nListings.load(), nBefore) << "the fork came back while the listing still waited";
    // The driver runs again before the fork's result is asserted, so the lister can finish its
    // listing and later be joined.
    cards.simulator.Resume();
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    bDone = true;
    lister.join();
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

// Sockets of this process connected to the driver service at the path.
int DriverConnections(const std::string& path) {
    int nCount = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename());
        // Zeroed so that a socket path shorter than the field is still terminated when it is
        // compared as a string.
        sockaddr_un peer = {};
        socklen_t nLength = sizeof peer;
        // A client's Unix socket names the path its server is bound to as its peer. Descriptors
        // that are not connected sockets make getpeername fail and are passed over, among them the
        // one that reads this directory.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &nLength) == 0 && peer.sun_family == AF_UNIX &&
            path == peer.sun_path)
            ++nCount;
    }
    return nCount;
}

TEST_F(ProducerConsumerThreads, AForkedChildKeepsNoDriverConnectionOfTheParent) {
    // Each child lists its descriptors while the reader allocates on.
    if (const char* pRefusal = ForkBesideThreadsRefusal()) GTEST_SKIP() << pRefusal;
    void* hSystem = nullptr;
    const std::string id = producer.OpenSystem(&hSystem, 0);
    void* hIface = nullptr;
    ASSERT_EQ(producer.TLOpenInterface(hSystem, id.c_str(), &hIface), 0);
    std::atomic<bool> bDone{false};
    std::atomic<int> nReads{0};
    // Reads without a pause, so that the forks below fall at many different points of a call that
    // is using the driver connection.
    std::thread reader([&] {
        while (!bDone) {
            uint32_t nValue = 0;
            size_t nSize = sizeof nValue;
            if (producer.GCReadPort(hIface, 0x4000, &nValue, &nSize) == 0) ++nReads;
        }
    });
    while (nReads == 0) std::this_thread::yield();
    const std::string path = cards.simulator.SocketPath();
    int nKept = 0;
    for (int i = 0; i < 100; ++i) {
        const pid_t child = fork();
        // The child reports its count as its exit status, so 0 means that it kept none. It runs
        // only this check and leaves without any cleanup of the copied process.
        if (child == 0) _exit(DriverConnections(path));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Adds 1 for each child that kept something, however many connections that was, because
        // the status carries the child's count.
        nKept += WEXITSTATUS(status) != 0;
    }
    bDone = true;
    reader.join();
    EXPECT_EQ(nKept, 0) << "children that kept a connection of the parent's";
    // Shows that the count does find connections at this path. Without it, a path that never
    // matched would make every child look as if it had kept none.
    EXPECT_GT(DriverConnections(path), 0) << "the parent's own stay open";
    EXPECT_EQ(producer.IFClose(hIface), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

TEST_F(ProducerConsumerThreads, AListingAgainstAStoppedDriverKeepsTheListAndItsOpenInterfaceAndFailsInTime) {
    void* hSystem = nullptr;
    const std::string id = producer.OpenSystem(&hSystem, 0);
    void* hIface = nullptr;
    ASSERT_EQ(producer.TLOpenInterface(hSystem, id.c_str(), &hIface), 0);
    cards.simulator.Stop();
    // Two limits show that the wait follows the time-out given: the first has to end within 800 ms
    // and the second within 1500 ms.
    for (uint64_t nLimitMs : {300, 1000}) {
        // The call would write 0 or 1 here, so a 7 still in place shows that it wrote nothing.
        uint8_t bChanged = 7;
        const UnloadedStopwatch listing;
        EXPECT_EQ(producer.TLUpdateInterfaceList(hSystem, &bChanged, nLimitMs), kTimeout) << nLimitMs;
        EXPECT_LT(listing.Elapsed(), std::chrono::milliseconds(nLimitMs + 500)) << nLimitMs;
        EXPECT_EQ(bChanged, 7) << "no answer to the question of change";
        // The count is asked for while the driver is still stopped, so it can only come from the
        // list that the failed refresh left in place.
        uint32_t nCount = 0;
        EXPECT_EQ(producer.TLGetNumInterfaces(hSystem, &nCount), 0);
        EXPECT_EQ(nCount, 2u) << nLimitMs;
    }
    cards.simulator.Resume();
    uint32_t nValue = 0;
    size_t nSize = sizeof nValue;
    // The handle was opened before the stop. A read that works again shows that the failed
    // listings did not close the interface behind it.
    EXPECT_EQ(producer.GCReadPort(hIface, 0x4000, &nValue, &nSize), 0) << "the interface stayed open";
    EXPECT_EQ(producer.IFClose(hIface), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

// Each interface's id, display name and user name, one line each, as the list tells them.
std::string ListText(ProducerLibrary& producer, void* hSystem) {
    // The text serves as a snapshot to compare before and after a listing. Failures return a text
    // of their own rather than asserting, so they appear in the comparison as a difference.
    uint32_t nCount = 0;
    if (producer.TLGetNumInterfaces(hSystem, &nCount) != 0) return "no count";
    std::string text;
    for (uint32_t i = 0; i < nCount; ++i) {
        char id[128] = {};
        size_t nSize = sizeof id;
        if (producer.TLGetInterfaceID(hSystem, i, id, &nSize) != 0) return text + "no id";
        text += id;
        // Each interface becomes its id, a space and the first value, then a space and the second,
        // so a change in any of the three alters the text.
        for (int32_t nInfo : {1, 1008}) {
            char value[128] = {};
            int32_t nType = 0;
            nSize = sizeof value;
            // The result is not looked at: value starts zeroed, so a request that writes nothing
            // adds only the space, and the snapshots still differ if it worked before.
            producer.TLGetInterfaceInfo(hSystem, id, nInfo, &nType, value, &nSize);
            text += std::string(" ") + value;
        }
        text += "\n";
    }
    return text;
}

// The requests of a listing in their order, with the first card open. Each card's identity is
// five reads and the clock's write, the open card's through its own channel and first.
const struct ListingRequest {
    const char* pWhere;
    uint32_t nOp;
    uint32_t nCode;
    // How many matching requests pass before the one meant. A card's identity takes six paired
    // requests, so the open card has 0 to 5, with its user name at 4 and its clock at 5. The other
    // card starts at 6 and has its user name at 6 + 4 = 10. A change to the number or order of a
    // listing's requests shifts these values.
    int nSkip;
} kListingRequests[] = {
    {"the card list", LC_WIRE_LIST, ~0u, 0},
    {"the first card's PCI record", LC_WIRE_OPEN, ~0u, 0},
    {"the second card's PCI record", LC_WIRE_CONTROL, LC_IOCTL_PCI_INFO, 1},
    {"the device open for the driver version", LC_WIRE_OPEN, ~0u, 2},
    {"the driver version", LC_WIRE_CONTROL, LC_IOCTL_DRIVER_VERSION, 0},
    {"the open card's model name", LC_WIRE_CONTROL_PAIR, ~0u, 0},
    {"the open card's user name", LC_WIRE_CONTROL_PAIR, ~0u, 4},
    {"the open card's clock", LC_WIRE_CONTROL_PAIR, ~0u, 5},
    {"the other card's device open", LC_WIRE_OPEN, ~0u, 3},
    {"the other card's channel open", LC_WIRE_CONTROL, LC_IOCTL_OPEN_CHANNEL, 0},
    {"the other card's model name", LC_WIRE_CONTROL_PAIR, ~0u, 6},
    {"the other card's user name", LC_WIRE_CONTROL_PAIR, ~0u, 10},
};

// What a listing that failed must leave: the list as it was, the open interface reading, and the
// other card opening.
void ExpectListingLeftAlone(ProducerLibrary& producer, void* hSystem, void* hIface, const std::string& before,
                            const char* pWhere) {
    EXPECT_EQ(ListText(producer, hSystem), before) << pWhere;
    uint32_t nValue = 0;
    size_t nSize = sizeof nValue;
    EXPECT_EQ(producer.GCReadPort(hIface, 0x4000, &nValue, &nSize), 0) << pWhere << ": the interface is open";
    char other[128] = {};
    nSize = sizeof other;
    void* hOther = nullptr;
    // Without the other card's id the open below would have nothing to open. The assertion leaves
    // only this helper, and the test that called it goes on.
    ASSERT_EQ(producer.TLGetInterfaceID(hSystem, 1, other, &nSize), 0) << pWhere;
    EXPECT_EQ(producer.TLOpenInterface(hSystem, other, &hOther), 0) << pWhere << ": the other card opens";
    // The other card is closed again because the request table counts on only the first card being
    // open when the next listing starts.
    if (hOther != nullptr) {
        EXPECT_EQ(producer.IFClose(hOther), 0) << pWhere;
    }
}

TEST_F(ProducerConsumerThreads, AListingThatTheDriverLeavesUnansweredPartWayKeepsTheListAndItsOpenInterface) {
    // Created before the System is opened, so that the producer is already pointed at the relay
    // then, and destroyed after the closes at the end of the test.
    DriverRelayInUse relay(cards.simulator.SocketPath());
    void* hSystem = nullptr;
    const std::string id = producer.OpenSystem(&hSystem, 0);
    void* hIface = nullptr;
    ASSERT_EQ(producer.TLOpenInterface(hSystem, id.c_str(), &hIface), 0);
    const std::string before = ListText(producer, hSystem);
    // Makes sure that the snapshot holds real names. If reading the list had failed here, later
    // comparisons could match one failure text with another and prove nothing.
    ASSERT_NE(before.find("left ring"), std::string::npos) << before;
    // The baseline with only the first interface open. After each interrupted listing the test
    // waits until the simulator reports the same again.
    const std::string channels = cards.simulator.Command("channels");
    for (const ListingRequest& stop : kListingRequests) {
        relay.HangAt(stop.nOp, stop.nCode, stop.nSkip);
        uint8_t bChanged = 7;
        // Whichever request is left unanswered, the caller gets the same result. Hung then
        // confirms that the listing really reached that request, so the time-out did not come from
        // an earlier one.
        EXPECT_EQ(producer.TLUpdateInterfaceList(hSystem, &bChanged, 300), kTimeout) << stop.pWhere;
        EXPECT_TRUE(relay.Hung()) << stop.pWhere;
        EXPECT_EQ(bChanged, 7) << stop.pWhere << ": no answer to the question of change";
        relay.Resume();
        // The driver serves what waited for it, and what the listing opened there is given back by
        // the requests that take its late answers.
        while (cards.simulator.Command("channels") != channels) {
            uint32_t nValue = 0;
            size_t nSize = sizeof nValue;
            // Only the traffic of this read matters, so its result is ignored. Reads are repeated
            // because the late answers do not all have to be there at the first one.
            producer.GCReadPort(hIface, 0x4000, &nValue, &nSize);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ExpectListingLeftAlone(producer, hSystem, hIface, before, stop.pWhere);
    }
    // Answered whole, the listing finds the same cards.
    uint8_t bChanged = 7;
    // After every interrupted listing a complete one answers 0 for change, so none of the failures
    // left the stored list different from the cards.
    EXPECT_EQ(producer.TLUpdateInterfaceList(hSystem, &bChanged, 1000), 0);
    EXPECT_EQ(bChanged, 0);
    EXPECT_EQ(ListText(producer, hSystem), before);
    EXPECT_EQ(producer.IFClose(hIface), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

// A driver service that dies at any request of a listing, its path left behind where nothing
// listens: the listing fails and the list stays as it was.
TEST_F(ProducerConsumerThreads, AListingWhoseDriverDiesPartWayFailsAndKeepsTheList) {
    void* hSystem = nullptr;
    const std::string id = producer.OpenSystem(&hSystem, 0);
    void* hIface = nullptr;
    ASSERT_EQ(producer.TLOpenInterface(hSystem, id.c_str(), &hIface), 0);
    const std::string before = ListText(producer, hSystem);
    for (const ListingRequest& stop : kListingRequests) {
        {
            // Every stop needs a relay of its own, because killing ends the one before it. The
            // block ends its life before the checks below it, which points the producer back at
            // the running simulator.
            DriverRelayInUse relay(cards.simulator.SocketPath());
            relay.KillAt(DriverRelay::Nth(stop.nOp, stop.nCode, stop.nSkip));
            uint8_t bChanged = 7;
            // Any failure will do here, unlike the unanswered listing, which has to say the
            // time-out.
            EXPECT_NE(producer.TLUpdateInterfaceList(hSystem, &bChanged, 1000), 0) << stop.pWhere;
            EXPECT_TRUE(relay.Killed()) << stop.pWhere;
            EXPECT_EQ(bChanged, 7) << stop.pWhere << ": no answer to the question of change";
            // Compared while the driver path still leads nowhere, so the text can only come from
            // what the System already holds.
            EXPECT_EQ(ListText(producer, hSystem), before) << stop.pWhere;
        }
        // Runs after the relay is gone, since reading the open interface and opening the other
        // card both need a driver that answers.
        ExpectListingLeftAlone(producer, hSystem, hIface, before, stop.pWhere);
    }
    EXPECT_EQ(producer.IFClose(hIface), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

// A card the driver lists and no longer knows when its record is read is the only one left out;
// the card still there stays listed, open and readable.
TEST_F(ProducerConsumerThreads, ACardGoneBetweenTheDriversListAndItsRecordLeavesOnlyItself) {
    DriverRelayInUse relay(cards.simulator.SocketPath());
    void* hSystem = nullptr;
    const std::string kept = producer.OpenSystem(&hSystem, 0);
    // The test removes the other card, so the one opened here has to be the card at 100. If index
    // 0 were the other one, the expectations below would be turned round.
    ASSERT_NE(kept.find(kCardAt100.serial), std::string::npos) << kept;
    void* hIface = nullptr;
    ASSERT_EQ(producer.TLOpenInterface(hSystem, kept.c_str(), &hIface), 0);
    // The card at 300 comes first in the driver's order: it goes as its record is asked for.
    std::atomic<bool> bGone{false};
    // The relay's condition is used as a hook: it always returns false, so no request is held
    // back. The exchange lets only the first open request change the cards, because it returns
    // false once and true from then on. It is installed after the interface is open, so that open
    // does not trigger it.
    relay.HangAt([&](const LC_WIRE_REQUEST& request) {
        if (request.nOp == LC_WIRE_OPEN && !bGone.exchange(true))
            cards.simulator.Command("cards " + kCardAt100.path + ":" + kCardAt100.location + ":4");
        return false;
    });
    uint8_t bChanged = 7;
    EXPECT_EQ(producer.TLUpdateInterfaceList(hSystem, &bChanged, 1000), 0);
    EXPECT_TRUE(bGone);
    // Losing a card is a change, and the listing as a whole still succeeds: one missing record
    // does not make it fail.
    EXPECT_EQ(bChanged, 1);
    uint32_t nCount = 0;
    EXPECT_EQ(producer.TLGetNumInterfaces(hSystem, &nCount), 0);
    EXPECT_EQ(nCount, 1u);
    char id[128] = {};
    size_t nSize = sizeof id;
    EXPECT_EQ(producer.TLGetInterfaceID(hSystem, 0, id, &nSize), 0);
    // The card that is left now stands at index 0 under the same id as before, so an id the
    // consumer saved stays good.
    EXPECT_EQ(id, kept);
    uint32_t nValue = 0;
    nSize = sizeof nValue;
    EXPECT_EQ(producer.GCReadPort(hIface, 0x4000, &nValue, &nSize), 0) << "the card still there stays open";
    EXPECT_EQ(producer.IFClose(hIface), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

// A listing's time-out bounds its wait for a driver that stopped answering; a driver that answers,
// promptly or slowly, is heard whatever the time-out, 0 included, and lists both cards.
TEST_F(ProducerConsumerThreads, AListingsTimeOutBoundsItsWaitForAStoppedDriverAndNeverSilencesOneThatAnswers) {
    const uint64_t kNoTimeLimit = 0xFFFFFFFFFFFFFFFFull;
    // A stopped driver is waited for the time-out, but at least one request's floor, 300 ms, and
    // at most the card list's own limit, 5 s.
    const auto stoppedLimitMs = [](uint64_t nTimeout) {
        // Of the time-outs tried, 0, 1, 10 and 100 all give 300, and the one without a limit gives
        // 5000. The comparison is done on unsigned values, because as a signed number the largest
        // one would be -1 and fall to the floor.
        return static_cast<int64_t>(std::min<uint64_t>(std::max<uint64_t>(nTimeout, 300), 5000));
    };
    enum Driver { HEALTHY, SLOW, STOPPED };
    const struct {
        const char* pWhat;
        Driver driver;
    } drivers[] = {{"healthy", HEALTHY}, {"slow", SLOW}, {"stopped", STOPPED}};
    for (const auto& each : drivers) {
        // Each GenCP command 60 ms: a listing of two cards takes well past 100 ms.
        if (each.driver == SLOW) cards.simulator.Command("faults writedelay=60");
        if (each.driver == STOPPED) cards.simulator.Stop();
        for (uint64_t nTimeout : {uint64_t{0}, uint64_t{1}, uint64_t{10}, uint64_t{100}, kNoTimeLimit}) {
            const std::string what = std::string(each.pWhat) + ", time-out " + std::to_string(nTimeout);
            // A new System for every time-out starts with an empty list. That is why an answered
            // listing must report a change and two cards, and a failed one must leave the count at
            // 0.
            void* hSystem = nullptr;
            ASSERT_EQ(producer.TLOpen(&hSystem), 0);
            uint8_t bChanged = 7;
            const UnloadedStopwatch unloaded;
            // Two measures run side by side: the stopwatch serves the upper limit for the stopped
            // driver, and the steady clock serves the lower bound for the slow one.
            const auto start = std::chrono::steady_clock::now();
            const int32_t nRet = producer.TLUpdateInterfaceList(hSystem, &bChanged, nTimeout);
            uint32_t nCount = 0;
            EXPECT_EQ(producer.TLGetNumInterfaces(hSystem, &nCount), 0);
            if (each.driver == STOPPED) {
                EXPECT_EQ(nRet, kTimeout) << what;
                EXPECT_EQ(bChanged, 7) << what;
                EXPECT_EQ(nCount, 0u) << what;
                // The second on top is room for scheduling. For a time-out of 0 the limit is 300 +
                // 1000 = 1300 ms.
                EXPECT_LT(unloaded.Elapsed(), std::chrono::milliseconds(stoppedLimitMs(nTimeout) + 1000)) << what;
            } else {
                EXPECT_EQ(nRet, 0) << what;
                EXPECT_EQ(bChanged, 1) << what;
                EXPECT_EQ(nCount, 2u) << what;
            }
            if (each.driver == SLOW) {
                // The slow listing must outlast 100 ms, the largest of the finite time-outs tried.
                // Each of them had then run out before the listing ended, and it still succeeded.
                EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << what;
            }
            EXPECT_EQ(producer.TLClose(hSystem), 0);
        }
        // Both resets run after each kind of driver, whichever of the two it used, so the next
        // kind starts from a driver that runs without faults.
        cards.simulator.Resume();
        cards.simulator.Command("faults");
    }
}

// A listing with a time-out of 0 that waits behind another thread's listing waits for it while the
// driver answers, however slowly, and once the driver stopped answering no longer than it would
// wait for the driver itself.
TEST_F(ProducerConsumerThreads, AListingBehindAnotherThreadsListingWaitsWhileTheDriverAnswers) {
    for (const bool bStopped : {true, false}) {
        SCOPED_TRACE(bStopped ? "stopped driver" : "slow driver");
        DriverRelayInUse relay(cards.simulator.SocketPath());
        void* hSystem = nullptr;
        ASSERT_EQ(producer.TLOpen(&hSystem), 0);
        std::atomic<bool> bListing{false};
        // The condition tells the main thread that the first listing has reached the driver and so
        // is under way. Its result decides the case: the list request is held back for the stopped
        // driver and let through for the slow one.
        relay.HangAt([&](const LC_WIRE_REQUEST& request) {
            if (request.nOp != LC_WIRE_LIST) return false;
            bListing = true;
            return bStopped;
        });
        // Each GenCP command 60 ms: the first listing holds the list well past a request's floor.
        if (!bStopped) cards.simulator.Command("faults writedelay=60");
        std::thread first([&] {
            uint8_t bChanged = 7;
            // With no limit of its own, the first listing against the stopped driver ends only at
            // the card list's limit, so it is still waiting when the second one gives up.
            EXPECT_EQ(producer.TLUpdateInterfaceList(hSystem, &bChanged, 0xFFFFFFFFFFFFFFFFull),
                      bStopped ? kTimeout : 0);
        });
        while (!bListing) std::this_thread::yield();
        const UnloadedStopwatch unloaded;
        uint8_t bChanged = 7;
        const int32_t nRet = producer.TLUpdateInterfaceList(hSystem, &bChanged, 0);
        // Taken before the join, so that the time the first listing still needs is not counted as
        // the second one's wait.
        const std::chrono::milliseconds waited = unloaded.Elapsed();
        first.join();
        uint32_t nCount = 0;
        EXPECT_EQ(producer.TLGetNumInterfaces(hSystem, &nCount), 0);
        if (bStopped) {
            EXPECT_EQ(nRet, kTimeout);
            EXPECT_EQ(bChanged, 7);
            EXPECT_EQ(nCount, 0u);
            // 300 ms is the floor of one request and 1000 ms is margin. A second listing that
            // waited for the first to finish would need up to 5 s and fail here.
            EXPECT_LT(waited, std::chrono::milliseconds(300 + 1000));
        } else {
            EXPECT_EQ(nRet, 0);
            EXPECT_EQ(nCount, 2u);
        }
        // The relay lets go before the System is closed, so that the close does not run into the
        // request held back.
        relay.Resume();
        cards.simulator.Command("faults");
        EXPECT_EQ(producer.TLClose(hSystem), 0);
    }
}

// Calls on an open card whose driver stops answering at the call's command, or after answering it
// without the card's answer: each ends within one request's limit and says the time-out, however
// many tries and entries it has.
TEST_F(ProducerConsumerThreads, CallsAgainstADriverThatStopsPartWayTakeOneRequestsLimitAndSayTheTimeOut) {
    DriverRelayInUse relay(cards.simulator.SocketPath());
    void* hSystem = nullptr;
    const std::string id = producer.OpenSystem(&hSystem, 0);
    void* hIface = nullptr;
    ASSERT_EQ(producer.TLOpenInterface(hSystem, id.c_str(), &hIface), 0);
    uint32_t values[2] = {500, 600};
    // Builds the entries and the count anew for every call, so nothing a failed call changed is
    // carried into the next. Reads and writes share it because both functions have the same
    // signature.
    const auto stacked = [&](int32_t (*call)(void*, PORT_STACK_ENTRY*, size_t*)) {
        PORT_STACK_ENTRY entries[2] = {{0x4008, &values[0], 4}, {0x400C, &values[1], 4}};
        size_t nEntries = 2;
        return call(hIface, entries, &nEntries);
    };
    const std::function<int32_t()> read = [&] {
        size_t nSize = 4;
        return producer.GCReadPort(hIface, 0x4008, &values[0], &nSize);
    };
    const std::function<int32_t()> write = [&] {
        size_t nSize = 4;
        return producer.GCWritePort(hIface, 0x4008, &values[0], &nSize);
    };
    const std::function<int32_t()> readStacked = [&] { return stacked(producer.GCReadPortStacked); };
    const std::function<int32_t()> writeStacked = [&] { return stacked(producer.GCWritePortStacked); };
    char other[128] = {};
    size_t nOther = sizeof other;
    ASSERT_EQ(producer.TLGetInterfaceID(hSystem, 1, other, &nOther), 0);
    const std::function<int32_t()> openOther = [&] {
        void* hOther = nullptr;
        const int32_t nRet = producer.TLOpenInterface(hSystem, other, &hOther);
        // An open that worked is closed at once and the close's result returned, so 0 means that
        // both went well and the card is free for the next use.
        return nRet != 0 ? nRet : producer.IFClose(hOther);
    };
    const std::function<int32_t()> driverInfo = [&] {
        char version[64] = {};
        char driver[256] = {};
        return producer.IFGetVersionString(hIface, version, sizeof version, driver, sizeof driver);
    };
    // A GenCP command with the first read of its answer: the command's 300 ms, the way back of the
    // driver's answer, 1 s, and the read's 300 ms. A lone read after a silent card's: 300 ms + 1 s.
    const int64_t nCommandMs = 300 + 1000 + 300;
    const struct {
        const char* pWhat;
        const std::function<int32_t()>& call;
        bool bSilentCard;
        uint32_t nOp;
        uint32_t nCode;
        // For a card that stays silent the limit is 300 + 1600 = 1900 ms: the first read gets no
        // answer from the card, and a whole command's time may follow.
        int64_t nLimitMs;
    } calls[] = {
        {"a read stopped at its command", read, false, LC_WIRE_CONTROL_PAIR, ~0u, nCommandMs},
        {"a read stopped after a silent answer", read, true, LC_WIRE_CONTROL, LC_IOCTL_READ, 300 + nCommandMs},
        {"a write stopped after a silent answer", write, true, LC_WIRE_CONTROL, LC_IOCTL_READ, 300 + nCommandMs},
        {"two stacked reads", readStacked, false, LC_WIRE_CONTROL_PAIR, ~0u, nCommandMs},
        {"two stacked writes", writeStacked, false, LC_WIRE_CONTROL_PAIR, ~0u, nCommandMs},
        {"the driver's information string", driverInfo, false, LC_WIRE_CONTROL, LC_IOCTL_INFO_STRING, 5000},
        {"an open stopped at its card's first GenCP read", openOther, false, LC_WIRE_CONTROL_PAIR, ~0u, nCommandMs},
    };
    for (const auto& call : calls) {
        // The card is silenced before the relay is told where to stop, so the call first gets past
        // its command without an answer from the card and then stops at the read that follows.
        if (call.bSilentCard) cards.simulator.Command("faults silent");
        relay.HangAt(call.nOp, call.nCode, 0);
        const UnloadedStopwatch watch;
        EXPECT_EQ(call.call(), kTimeout) << call.pWhat;
        // With the margin, a command is allowed 1600 + 1000 = 2600 ms. If each of two stacked
        // entries waited out its own limit, the 3200 ms would not fit.
        EXPECT_LT(watch.Elapsed(), std::chrono::milliseconds(call.nLimitMs + 1000)) << call.pWhat;
        EXPECT_TRUE(relay.Hung()) << call.pWhat;
        relay.Resume();
        cards.simulator.Command("faults");
        // The relay is released and the card's faults are cleared first. A good read and a good
        // open then show that the late answers of the stopped call are not taken for those of a
        // new one.
        EXPECT_EQ(read(), 0) << call.pWhat << ": the card answers again";
        EXPECT_EQ(openOther(), 0) << call.pWhat << ": the other card opens again";
    }
    EXPECT_EQ(producer.IFClose(hIface), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

TEST_F(ProducerConsumerThreads, ClosesAgainstAStoppedDriverTakeOneRequestsLimitAndLetEventWaitersGoFirst) {
    void* hSystem = nullptr;
    const std::string first = producer.OpenSystem(&hSystem, 0);
    char second[128] = {};
    size_t nSize = sizeof second;
    ASSERT_EQ(producer.TLGetInterfaceID(hSystem, 1, second, &nSize), 0);
    void* hIface = nullptr;
    void* hOther = nullptr;
    // Both cards are open, so that IFClose can be timed on one and the library's own close on the
    // other.
    ASSERT_EQ(producer.TLOpenInterface(hSystem, first.c_str(), &hIface), 0);
    ASSERT_EQ(producer.TLOpenInterface(hSystem, second, &hOther), 0);
    void* hEvent = nullptr;
    ASSERT_EQ(producer.GCRegisterEvent(hIface, 1003, &hEvent), 0);
    std::atomic<bool> bWaiting{false};
    std::atomic<bool> bReleased{false};
    std::thread waiter([&] {
        uint8_t packet[256];
        size_t nPacket = sizeof packet;
        bWaiting = true;
        // The wait of 20 s is longer than the 10 s the main thread watches for, so a release seen
        // there comes from the close and not from the wait running out.
        producer.EventGetData(hEvent, packet, &nPacket, 20000);
        bReleased = true;
    });
    while (!bWaiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cards.simulator.Stop();
    // The waiter's cancel waits 1 s for the driver; the close's requests are then not waited for.
    const UnloadedStopwatch ifClose;
    // The close runs on a thread of its own because it blocks on the stopped driver, and the main
    // thread has to see the moment the waiter is let go while the close may still be running.
    std::thread closer([&] { EXPECT_EQ(producer.IFClose(hIface), 0); });
    while (!bReleased && ifClose.Elapsed() < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Checked before the joins, since the time is still that of the waiter's release. The whole
    // close is measured afterwards against its longer limit.
    EXPECT_LT(ifClose.Elapsed(), std::chrono::milliseconds(1000 + 1000)) << "the raw-event waiter is let go first";
    closer.join();
    waiter.join();
    EXPECT_LT(ifClose.Elapsed(), std::chrono::milliseconds(5000 + 1000));
    // The last close: the other interface's first request waits out its 5 s, the rest not at all.
    const UnloadedStopwatch libraryClose;
    // hOther and hSystem are still open on purpose, so this one call has to close them against the
    // stopped driver and still answer 0.
    EXPECT_EQ(producer.GCCloseLib(), 0);
    EXPECT_LT(libraryClose.Elapsed(), std::chrono::milliseconds(5000 + 1000));
    cards.simulator.Resume();
    // TearDown closes the library once more and expects success, so the test has to leave it
    // initialised, and with a driver that runs again.
    ASSERT_EQ(producer.GCInitLib(), 0);
}

// A test that ends early still leaves the producer pointed where it was, or nowhere.
TEST(DriverRelayInUse, PointsTheProducerAtTheRelayAndBackAtWhatWasThereBefore) {
    // The process id keeps the path apart from that of another run of the tests at the same time.
    const std::string target =
        (std::filesystem::temp_directory_path() / ("relay-target-" + std::to_string(getpid()))).string();
    // The variable is either set to another path or not set at all. The unset case comes last, so
    // the test leaves the environment without the variable.
    for (const char* pBefore : {"/run/elsewhere/driver.sock", static_cast<const char*>(nullptr)}) {
        if (pBefore != nullptr)
            setenv("NIVRA_LC_DRIVER_SOCKET", pBefore, 1);
        else
            unsetenv("NIVRA_LC_DRIVER_SOCKET");
        {
            const DriverRelayInUse relay(target);
            // Asks the function that yields the driver's path rather than reading the variable, so
            // the test covers what a lookup through that function finds.
            EXPECT_EQ(LC_DriverSocketPath(), relay.SocketPath());
        }
        const char* pAfter = getenv("NIVRA_LC_DRIVER_SOCKET");
        // A null pointer cannot be compared as a string, so both sides use the same word for a
        // variable that is not set. The relay must remove the variable in that case rather than
        // leave it empty.
        EXPECT_EQ(pAfter == nullptr ? "unset" : pAfter, std::string(pBefore == nullptr ? "unset" : pBefore));
    }
}

}  // namespace
