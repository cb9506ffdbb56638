/*
 * Checks the producer's low-level helpers group by group: aligned memory, bounded C functions,
 * CRC, status codes, environment text, page protection, time, threads and events. The tests call
 * the helpers directly and compare the answers with fixed values, with a Python script's output or
 * with the protection of pages they map themselves. Two of the page tests also run checks on a
 * thread whose stack the test maps, and they unmap that stack only after the join. The error hook
 * tests share one recorded call and one installed handler, so each clears the record first and
 * sets the handler back to null at its end.
 */
#include "Tools/InnerTool.h"
#include "Tools/MappingProtection.h"
#include "Tools/ZorbMemory.h"
#include "Tools/ZorbSafeC.h"
#include "Tools/ZorbThread.h"
#include "producer/producer_test_support.h"
#include "support/scoped_environment_variable.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace {

TEST(ProducerAlignedMemory, AlignmentRulesAndStoredRawAddress) {
    // An alignment of 3 is not a power of two and is refused with null. The alignments 0 and 4
    // below are accepted, but the block still comes back on an 8-byte boundary.
    EXPECT_EQ(ZORB_AlignedMalloc(16, 3), nullptr);
    for (size_t alignment : {0u, 4u}) {
        void* block = ZORB_AlignedMalloc(16, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        ZORB_AlignedFree(block);
    }
    unsigned char* block = static_cast<unsigned char*>(ZORB_AlignedMalloc(100, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    uintptr_t raw = 0;
    // The 8 bytes just below the block hold the address of the underlying allocation. It lies
    // below the block by those 8 bytes plus the padding up to the next multiple of 64, so the
    // distance cannot pass 72.
    memcpy(&raw, block - 8, sizeof(raw));
    EXPECT_LT(raw, reinterpret_cast<uintptr_t>(block));
    EXPECT_LE(reinterpret_cast<uintptr_t>(block) - raw, 64u + 8u);
    ZORB_AlignedFree(block);
}

TEST(ProducerAlignedMemory, ReserveBufferKeepsOrReplacesWithZeros) {
    void* buffer = nullptr;
    uint32_t capacity = 0;
    ASSERT_EQ(ZORB_ReserveBuffer(&buffer, 32, &capacity), 0);
    EXPECT_EQ(capacity, 32u);
    // The fill makes the two outcomes distinguishable: 0xAB still at index 31 means the buffer was
    // kept, zeros mean it was replaced.
    memset(buffer, 0xAB, 32);
    void* kept = buffer;
    ASSERT_EQ(ZORB_ReserveBuffer(&buffer, 32, &capacity), 0);
    // A request for 8 fits in the 32 already reserved, so the pointer and the contents stay. A
    // buffer is replaced when the request exceeds the capacity.
    ASSERT_EQ(ZORB_ReserveBuffer(&buffer, 8, &capacity), 0);
    EXPECT_EQ(buffer, kept);
    EXPECT_EQ(static_cast<unsigned char*>(buffer)[31], 0xAB);
    // Growing from 32 to 64 does not carry the old bytes over: all 64 bytes of the new buffer read
    // zero. Whoever needs the old contents must copy them before asking for more.
    ASSERT_EQ(ZORB_ReserveBuffer(&buffer, 64, &capacity), 0);
    EXPECT_EQ(capacity, 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 64, 0u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<unsigned char*>(buffer)[i], 0);
    ZORB_AlignedFree(buffer);
}

TEST(ProducerSafeC, BoundedFunctionsReportTheirResults) {
    unsigned char bytes[24];
    memset(bytes, 0x11, sizeof(bytes));
    // The count of 20 exceeds the size of 16, so the call reports 162 yet still fills the 16 bytes
    // that fit. Index 15 becomes 0 while index 16 keeps its 0x11.
    EXPECT_EQ(ZORB_MEMSET_S(bytes, 16, 0, 20), 162);
    EXPECT_EQ(bytes[15], 0);
    EXPECT_EQ(bytes[16], 0x11);
    // A size of 0 is refused with 34 and writes nothing, which the later check of bytes[0]
    // confirms: it still holds the 0 from the first call, not 0x22.
    EXPECT_EQ(ZORB_MEMSET_S(bytes, 0, 0x22, 4), 34);
    EXPECT_EQ(ZORB_MEMSET_S(nullptr, 8, 0, 4), 22);
    EXPECT_EQ(bytes[0], 0);

    char text[8];
    // Seven characters and the terminator fill the 8 bytes exactly. One character more needs 9
    // bytes, so the next copy is refused with 34 and leaves an empty string instead of the old
    // text.
    EXPECT_EQ(ZORB_STRCPY_S(text, sizeof(text), "1234567"), 0);
    EXPECT_STREQ(text, "1234567");
    EXPECT_EQ(ZORB_STRCPY_S(text, sizeof(text), "12345678"), 34);
    EXPECT_STREQ(text, "");
    // The count limits the source, not the destination: three of the ten characters are copied and
    // a terminator is added. The append below then brings the text to seven characters, which is
    // again the most that fits.
    EXPECT_EQ(ZORB_STRNCPY_S(text, sizeof(text), "abcdefghij", 3), 0);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(ZORB_STRCAT_S(text, sizeof(text), "defg"), 0);
    EXPECT_STREQ(text, "abcdefg");
    EXPECT_EQ(ZORB_STRCAT_S(text, sizeof(text), "h"), 34);
    EXPECT_EQ(ZORB_MEMCPY_S(text, 4, "abcdef", 6), 34);
    // On success the result is the number of characters without the terminator, here 7. Eight
    // digits would need 9 bytes, and the call answers with a negative number.
    EXPECT_EQ(ZORB_SPRINTF_S(text, sizeof(text), "%d", 1234567), 7);
    EXPECT_LT(ZORB_SPRINTF_S(text, sizeof(text), "%d", 12345678), 0);
}

struct HookCall {
    std::string wrapper;
    int result = 0;
    int calls = 0;
};
// The handler type has no argument for a caller's context, so the recorder can hand its findings
// to the tests only through a global.
HookCall g_hookCall;

// Copies the wrapper name into a string, so the text need not outlive the call. Each call
// overwrites the name and result of the one before, while the counter keeps adding up.
void RecordHook(const char*, int, const char*, const char* wrapper, int result) {
    g_hookCall.wrapper = wrapper;
    g_hookCall.result = result;
    ++g_hookCall.calls;
}

TEST(ProducerSafeC, ErrorHookReachesTheInstalledHandlerOnly) {
    g_hookCall = {};
    // No handler is installed yet, so this call must leave the counter at 0. That holds only if
    // earlier tests set the handler back to null when they finished.
    __zorb_safec_error_handle("file.cpp", 1, "F", "ZORB_MEMCPY_S", 34);
    EXPECT_EQ(g_hookCall.calls, 0);
    ZORB_SetSafeCErrorHandler(RecordHook);
    __zorb_safec_error_handle("file.cpp", 1, "F", "ZORB_MEMCPY_S", 34);
    EXPECT_EQ(g_hookCall.calls, 1);
    EXPECT_EQ(g_hookCall.wrapper, "ZORB_MEMCPY_S");
    EXPECT_EQ(g_hookCall.result, 34);
    ZORB_SetSafeCErrorHandler(nullptr);
}

// Any caller may call the exported hook: texts it cannot read reach the handler empty.
TEST(ProducerSafeC, ErrorHookPassesTextsItCannotReadOnEmpty) {
    const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // The page is mapped without any access, so its address is not null but reading it faults. A
    // plain null check in the hook would not be enough to get through this test.
    char* pNone = static_cast<char*>(mmap(nullptr, nPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pNone, MAP_FAILED);
    ZORB_SetSafeCErrorHandler(RecordHook);
    g_hookCall = {};
    // If this pointer were passed on unchanged, the recorder would fault while copying the name.
    // The counter proves that this call arrived; the empty name and the 35 checked below belong to
    // the second call.
    __zorb_safec_error_handle(pNone, 1, nullptr, pNone, 34);
    __zorb_safec_error_handle("file.cpp", 1, "F", nullptr, 35);
    ZORB_SetSafeCErrorHandler(nullptr);
    munmap(pNone, nPage);
    EXPECT_EQ(g_hookCall.calls, 2);
    EXPECT_EQ(g_hookCall.wrapper, "");
    EXPECT_EQ(g_hookCall.result, 35);
}

TEST(ProducerCrc, BothVariantsMatchTheirConstantsAndPythonsCrc32) {
    EXPECT_EQ(CalcCRC32(0, "abc", 3), 0x356598D0u);
    EXPECT_EQ(CRC32Update(0xFFFFFFFF, "abc", 3), 0xCADBBE3Du);
    // CRC32Update neither sets the usual start value nor inverts at the end. The caller starts
    // with 0xFFFFFFFF and complements the result, which gives the standard CRC-32 of "abc",
    // 0x352441C2.
    EXPECT_EQ(~CRC32Update(0xFFFFFFFF, "abc", 3), 0x352441C2u);
    EXPECT_EQ(CalcCRC32(0, "abc", 0), 0u);
    // A negative length processes nothing and returns the start value, just as length 0 does.
    EXPECT_EQ(CalcCRC32(7, "abc", -1), 7u);

    // The fixed seed yields the same 5000 bytes in each run, so a mismatch can be reproduced.
    std::mt19937 random(44);
    std::string data(5000, '\0');
    for (char& byte : data) byte = static_cast<char>(random());
    const std::string path = testing::TempDir() + "/crc_input.bin";
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
    std::istringstream python(PythonScriptOutput("crc32.py", path));
    // Lines: binascii's crc32 of every prefix length in the list, then zlib's of the whole.
    for (size_t length : {0u, 1u, 7u, 64u, 1000u, 4999u}) {
        unsigned long expected = 0;
        python >> expected;
        // The values are read from the script in sequence, so the list of lengths here must stay
        // in step with the one in the script. Changing one alone would compare a prefix with the
        // wrong number.
        EXPECT_EQ(~CRC32Update(0xFFFFFFFF, data.data(), length), expected) << length;
    }
    unsigned long whole = 0;
    python >> whole;
    EXPECT_EQ(~CRC32Update(0xFFFFFFFF, data.data(), data.size()), whole);
    // The signed variant keeps the top byte filled with copies of bit 31; it agrees with the
    // usual step as long as that bit stays clear, which the zero start and "abc" do not keep.
    EXPECT_NE(CalcCRC32(0, "abc", 3), CRC32Update(0, "abc", 3));
    // Compared with the 0x356598D0 of the signed variant, the low three bytes agree and the top
    // byte is inverted: 0xCA against 0x35.
    EXPECT_EQ(CRC32Update(0, "abc", 3), 0xCA6598D0u);
}

TEST(ProducerInnerTool, GenCPStatusMapsToGenTLErrors) {
    // Several codes share one error, such as -1009 for 0x8002, 0x8005, 0x800E and 0x800F. The last
    // entry shows that a nonzero status without the high bit is still an error, answered with
    // -1001.
    const std::pair<uint16_t, int32_t> cases[] = {{0x0000, 0},     {0x8001, -1003}, {0x8002, -1009}, {0x8003, -1015},
                                                  {0x8004, -1005}, {0x8005, -1009}, {0x8006, -1005}, {0x8007, -1022},
                                                  {0x800B, -1011}, {0x800E, -1009}, {0x800F, -1009}, {0x8FFF, -1001},
                                                  {0x0001, -1001}};
    for (const auto& [status, error] : cases) EXPECT_EQ(MapGenCPStatusToGCError(status), error) << status;
}

TEST(ProducerInnerTool, EnvironmentVariablesExpandInPlace) {
    setenv("NIVRA_SHORT", "x", 1);
    setenv("NIVRA_LONG", "a-much-longer-value", 1);
    unsetenv("NIVRA_MISSING");
    // A missing variable becomes empty text, while an empty or blank name and an unclosed bracket
    // stay as written. The third case mixes a value longer than its placeholder (19 characters for
    // 13) with a shorter one (1 for 14), so the scan must keep its place as the text grows and
    // shrinks.
    const std::pair<std::string, std::string> cases[] = {
        {"$(NIVRA_SHORT)/GenICam/", "x/GenICam/"},
        {"a$(NIVRA_MISSING)b", "ab"},
        {"$(NIVRA_LONG)$(NIVRA_SHORT)|$(NIVRA_SHORT)$(NIVRA_LONG)", "a-much-longer-valuex|xa-much-longer-value"},
        {"keep $() this", "keep $() this"},
        {"keep $(   ) this", "keep $(   ) this"},
        {"no close $(NIVRA_SHORT", "no close $(NIVRA_SHORT"},
    };
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        ReplaceEnvironmentVariables(text);
        EXPECT_EQ(text, expected) << input;
    }
    // A value of 400 characters is cut to 259. The "!" shows that the text after the placeholder
    // survives the cut.
    setenv("NIVRA_HUGE", std::string(400, 'v').c_str(), 1);
    std::string text = "$(NIVRA_HUGE)!";
    ReplaceEnvironmentVariables(text);
    EXPECT_EQ(text, std::string(259, 'v') + "!");
}

TEST(ProducerInnerTool, WritablePointerFollowsThePageProtection) {
    int onStack = 0;
    static const char kConstant[] = "read only";
    EXPECT_TRUE(IsWritablePointer(&onStack));
    std::unique_ptr<int> onHeap = std::make_unique<int>(1);
    EXPECT_TRUE(IsWritablePointer(onHeap.get()));
    EXPECT_FALSE(IsWritablePointer(kConstant));
    EXPECT_FALSE(IsWritablePointer(reinterpret_cast<const void*>(&IsWritablePointer)));
    EXPECT_FALSE(IsWritablePointer(nullptr));
    const long page = sysconf(_SC_PAGESIZE);
    // Memory that may also be executed is not writable, however it is reached.
    for (int protection : {PROT_NONE, PROT_READ, PROT_READ | PROT_WRITE, PROT_READ | PROT_WRITE | PROT_EXEC}) {
        void* mapped = mmap(nullptr, page, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        EXPECT_EQ(IsWritablePointer(mapped), protection == (PROT_READ | PROT_WRITE)) << protection;
        munmap(mapped, page);
        // The same address was writable a moment ago in the read-write round, so an answer
        // remembered from before the unmapping would fail here.
        EXPECT_FALSE(IsWritablePointer(mapped)) << "unmapped";
    }
    // A thread's own stack, decided without asking the system, follows the same rule: a stack
    // executable from the start, or made so later as the loader does when it loads a library that
    // asks for one (here: the protection changed, then a library not yet loaded is loaded).
    const struct {
        const char* pWhat;
        int nProtection;
        bool bMadeExecutable;
        bool bBefore;
        bool bAfter;
    } stacks[] = {
        {"read-write", PROT_READ | PROT_WRITE, false, true, true},
        {"execute-read-write", PROT_READ | PROT_WRITE | PROT_EXEC, false, false, false},
        {"made executable at a load", PROT_READ | PROT_WRITE, true, true, false},
    };
    for (const auto& stack : stacks) {
        const size_t stackSize = 1024 * static_cast<size_t>(page);
        void* pStack = mmap(nullptr, stackSize, stack.nProtection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(pStack, MAP_FAILED);
        // Carries the stack's bounds to the thread and the two answers back. The test reads the
        // answers after the join, so they need no lock.
        struct Check {
            void* pStack;
            size_t nSize;
            bool bMadeExecutable;
            bool bBefore;
            bool bAfter;
        } check = {pStack, stackSize, stack.bMadeExecutable, false, false};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstack(&attributes, pStack, stackSize);
        pthread_t thread;
        // The lambda captures nothing, which lets it convert to the plain function pointer
        // pthread_create takes. All it needs arrives through the argument.
        const auto body = [](void* pCheck) -> void* {
            Check& own = *static_cast<Check*>(pCheck);
            int local = 0;
            own.bBefore = IsWritablePointer(&local);
            void* pLoaded = nullptr;
            // The protection changes while the thread is running on this very stack. The load
            // follows at once, and the second question is asked about the same local variable as
            // the first.
            if (own.bMadeExecutable && mprotect(own.pStack, own.nSize, PROT_READ | PROT_WRITE | PROT_EXEC) == 0)
                pLoaded = dlopen("libanl.so.1", RTLD_NOW);
            own.bAfter = IsWritablePointer(&local);
            if (pLoaded != nullptr) dlclose(pLoaded);
            return nullptr;
        };
        ASSERT_EQ(pthread_create(&thread, &attributes, body, &check), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
        // The thread ran on this memory, so it may be unmapped only after the join.
        munmap(pStack, stackSize);
        EXPECT_EQ(check.bBefore, stack.bBefore) << stack.pWhat;
        EXPECT_EQ(check.bAfter, stack.bAfter) << stack.pWhat;
    }
}

// The system's answer on whether a range may be executed, by the mapping query and by the map list
// kept between calls (the kernels without the query), for single mappings and ranges across several.
TEST(ProducerInnerTool, ExecutableMappingsAreFoundByQueryAndByTheKeptMapList) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uint8_t* pPages =
        static_cast<uint8_t*>(mmap(nullptr, 5 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pPages, MAP_FAILED);
    // One mapping of five pages is split up: page 0 read-write, 1 read-only, 2 execute-read-write,
    // 3 unmapped, 4 execute-read. A range passes only if all of it is mapped and none of it is
    // executable, so pages 0 and 1 pass together but 1 and 2 do not.
    ASSERT_EQ(mprotect(pPages + page, page, PROT_READ), 0);
    ASSERT_EQ(mprotect(pPages + 2 * page, page, PROT_READ | PROT_WRITE | PROT_EXEC), 0);
    ASSERT_EQ(munmap(pPages + 3 * page, page), 0);
    ASSERT_EQ(mprotect(pPages + 4 * page, page, PROT_READ | PROT_EXEC), 0);
    const uintptr_t nAt = reinterpret_cast<uintptr_t>(pPages);
    const struct {
        const char* pWhat;
        uintptr_t nStart;
        size_t nLength;
        bool bWithoutExecute;
    } ranges[] = {
        {"read-write", nAt, page, true},
        {"read-only", nAt + page, page, true},
        {"read-write and read-only, two mappings", nAt, 2 * page, true},
        {"execute-read-write", nAt + 2 * page, page, false},
        {"read-only and execute-read-write", nAt + page, 2 * page, false},
        {"unmapped", nAt + 3 * page, page, false},
        {"execute-read-write and the unmapped page above", nAt + 2 * page, 2 * page, false},
        {"execute-read", nAt + 4 * page, page, false},
    };
    for (const auto& range : ranges) {
        EXPECT_EQ(MappedWithoutExecute(range.nStart, range.nLength), range.bWithoutExecute) << range.pWhat;
        EXPECT_EQ(KeptListWithoutExecute(range.nStart, range.nLength), range.bWithoutExecute) << range.pWhat;
    }
    // Page 3 was given back earlier and its address may have been reused since, so the pages on
    // either side are unmapped separately.
    munmap(pPages, 3 * page);
    munmap(pPages + 4 * page, page);
}

// Ranges that start in a thread's stack or in the heap below the program break and run past its end.
struct EdgeRange {
    const char* what;
    uintptr_t nStart;
    size_t nSize;
    bool bUsable;
};

// Runs on the calling thread, so a thread can have its own stack examined. One expected answer
// serves both questions, which limits the ranges to memory that is either both readable and
// writable or neither.
void ExpectUsability(const std::vector<EdgeRange>& ranges) {
    for (const EdgeRange& range : ranges) {
        const void* pStart = reinterpret_cast<const void*>(range.nStart);
        EXPECT_EQ(IsWritableRange(pStart, range.nSize), range.bUsable) << range.what;
        EXPECT_EQ(IsReadableRange(pStart, range.nSize), range.bUsable) << range.what;
    }
}

void* CheckStackEdges(void* pTop) {
    const uintptr_t nTop = reinterpret_cast<uintptr_t>(pTop);
    char local[64] = {};
    const uintptr_t nLocal = reinterpret_cast<uintptr_t>(local);
    // The top is the first address past the stack. Eight bytes from top - 8 end exactly there and
    // pass; sixteen reach 8 bytes into the closed page, so the whole range fails although its
    // start is good.
    ExpectUsability({{"a local of the thread", nLocal, sizeof local, true},
                     {"the stack's last bytes", nTop - 8, 8, true},
                     {"the stack's last bytes and the closed page above", nTop - 8, 16, false},
                     {"the closed page above the stack", nTop, 1, false}});
    return nullptr;
}

TEST(ProducerInnerTool, StackAndHeapMemoryEndsWhereItsMappingEnds) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Large enough for the sanitizers, which put their own data on a thread's stack.
    const size_t stackSize = 1024 * page;
    // A thread's stack with a page above it that may be neither read nor written.
    uint8_t* pMapping = static_cast<uint8_t*>(
        mmap(nullptr, stackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pMapping, MAP_FAILED);
    ASSERT_EQ(mprotect(pMapping + stackSize, page, PROT_NONE), 0);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, pMapping, stackSize);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, CheckStackEdges, pMapping + stackSize), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    munmap(pMapping, stackSize + page);

    // The heap below the break, and past it where nothing is mapped.
    const uintptr_t nBreak = reinterpret_cast<uintptr_t>(sbrk(0));
    // Rounds the break up to a page boundary and adds one page. With 4096-byte pages, a break at
    // 0x5010 rounds to 0x6000 and gives 0x7000, so the page probed next starts at 0x6000.
    const uintptr_t nBeyond = ((nBreak + page - 1) & ~(page - 1)) + page;
    unsigned char resident = 0;
    // mincore fails for a range that is not mapped, so a nonzero result serves as the probe. If
    // something happens to be mapped there, the second heap range is left out, since its expected
    // answer would not hold.
    const bool bBeyondUnmapped = mincore(reinterpret_cast<void*>(nBeyond - page), page, &resident) != 0;
    const std::unique_ptr<int> pBlock = std::make_unique<int>(1);
    std::vector<EdgeRange> heap = {{"a heap block", reinterpret_cast<uintptr_t>(pBlock.get()), sizeof *pBlock, true}};
    if (bBeyondUnmapped)
        heap.push_back({"the heap's end and the page past it", nBreak - 8, nBeyond - nBreak + 8, false});
    ExpectUsability(heap);
}

TEST(ProducerInnerTool, LocalTimeClockAndByteSwap) {
    char text[32];
    GetSysTime(text, sizeof(text));
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    EXPECT_EQ(sscanf(text, "%u/%02u/%02u %02u:%02u:%02u", &year, &month, &day, &hour, &minute, &second), 6) << text;
    // Four digits for the year, two for each other field and five separators make 19 characters.
    // sscanf alone would also accept fields without their leading zeros.
    EXPECT_EQ(strlen(text), 19u);
    const int64_t before = GetTickCountMs();
    usleep(20000);
    EXPECT_GE(GetTickCountMs() - before, 20);
    EXPECT_EQ(NetToHost64(0x0102030405060708ULL), 0x0807060504030201ULL);
    const ScopedEnvironmentVariable tmpdir("TMPDIR", "/var/tmp");
    // The starting text makes a call that writes nothing fail the comparison. The expected path
    // begins with the TMPDIR set just above.
    char path[LOG_CONFIG_PATH_SIZE] = "unchanged";
    GetLogConfig(path);
    EXPECT_STREQ(path, "/var/tmp/NivraSDKLog/LogServer.ini");
}

struct ThreadProbe {
    // Niceness on Linux runs from -20 to 19, so 99 can only mean that the thread function never
    // stored a value.
    int nice = 99;
};

unsigned ReadOwnNice(void* argument) {
    errno = 0;
    // Linux keeps a niceness for each thread, and PRIO_PROCESS with a thread id reads that
    // thread's own value.
    static_cast<ThreadProbe*>(argument)->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return 0;
}

TEST(ProducerThreads, PriorityIndexChoosesTheThreadsNiceness) {
    const int invalid = 6;
    ThreadProbe probe;
    EXPECT_EQ(ZORB_CreateThread(&invalid, ReadOwnNice, &probe), nullptr);
    EXPECT_EQ(probe.nice, 99) << "a refused thread never runs";
    // Without an index the thread gets the niceness of index 4. The wait must come before the
    // probe is read, because the new thread writes to it.
    ZORB_HANDLE thread = ZORB_CreateThread(nullptr, ReadOwnNice, &probe);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(ZORB_WaitThread(thread), 0);
    EXPECT_EQ(ZORB_CloseThread(thread), 0);
    // Raising a priority needs the privilege; the test user is root.
    if (geteuid() == 0) {
        EXPECT_EQ(probe.nice, ZORB_NiceOfPriority(4));
    }
    // Index 0 is checked without a root test, as raising the niceness needs no privilege.
    const int lowest = 0;
    thread = ZORB_CreateThread(&lowest, ReadOwnNice, &probe);
    ZORB_WaitThread(thread);
    ZORB_CloseThread(thread);
    EXPECT_EQ(probe.nice, ZORB_NiceOfPriority(0));
}

TEST(ProducerThreads, EventsResetAutomaticallyOrByHand) {
    // The first argument selects reset by hand, the second the starting state. This event starts
    // set, the first wait consumes it, and the second runs into its 10 ms limit.
    ZORB_HANDLE automatic = ZORB_CreateEvent(false, true);
    EXPECT_EQ(ZORB_WaitEvent(automatic, 0), ZORB_WAIT_OBJECT_0);
    EXPECT_EQ(ZORB_WaitEvent(automatic, 10), ZORB_WAIT_TIMEOUT);
    ZORB_HANDLE manual = ZORB_CreateEvent(true, false);
    ZORB_SetEvent(manual);
    // Two waits succeed in a row because waiting does not clear this kind of event; only the reset
    // below does.
    EXPECT_EQ(ZORB_WaitEvent(manual, 0), ZORB_WAIT_OBJECT_0);
    EXPECT_EQ(ZORB_WaitEvent(manual, 0), ZORB_WAIT_OBJECT_0);
    ZORB_ResetEvent(manual);
    EXPECT_EQ(ZORB_WaitEvent(manual, 0), ZORB_WAIT_TIMEOUT);
    ZORB_CloseEvent(automatic);
    ZORB_CloseEvent(manual);

    ZORB_LOCK lock;
    ZORB_InitLock(&lock);
    ZORB_Lock(&lock);
    // The same thread takes the lock twice, which would block forever on a lock that is not
    // recursive. Each lock needs its own unlock before the lock is destroyed.
    ZORB_Lock(&lock);
    ZORB_Unlock(&lock);
    ZORB_Unlock(&lock);
    ZORB_DestroyLock(&lock);
}

}  // namespace
