// A consumer's stack as the port calls meet it: their own frames lie in its top page, or lower, and
// the page above it is closed or may only be read. A size, value or entry list wholly in the top
// page serves; one that runs into the page above, or lies in it, is decided as anywhere else, and
// what was refused is left as it was. The same holds however the stack was entered, wherever the
// frames lie on it and whatever memory it is made of.
#include "producer_library.h"
#include "simulated_cards.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace {

const int32_t kRefusedArgument = -1009;  // GC_ERR_INVALID_PARAMETER
// Bytes at the top of the stack kept out of the calls' frames for the consumer's data.
const size_t kDataBytes = 256;
const uint8_t kPattern = 0xAB;

// How a call reaches the stack: switched to with makecontext, or in a signal handler that the
// system runs on it as the thread's alternate stack.
enum class StackEntry { kContext, kSignal };

// Runs calls on a stack of its own whose top page is followed by a page of a given protection,
// given by another thread before any call. The stack is anonymous memory or secret memory.
class StackWithPageAbove {
public:
    StackWithPageAbove(int nProtectionAbove, bool bSecret) : m_nPage(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        void* pMapping = MAP_FAILED;
        if (!bSecret) {
            pMapping = mmap(nullptr, MappedBytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        } else {
#ifdef SYS_memfd_secret
            const int nSecret = static_cast<int>(syscall(SYS_memfd_secret, 0));
            if (nSecret < 0) return;
            if (ftruncate(nSecret, static_cast<off_t>(MappedBytes())) == 0)
                pMapping = mmap(nullptr, MappedBytes(), PROT_READ | PROT_WRITE, MAP_SHARED, nSecret, 0);
            close(nSecret);
#endif
        }
        if (pMapping == MAP_FAILED) return;
        m_pMapping = static_cast<uint8_t*>(pMapping);
        uint8_t* pAbove = m_pMapping + kStackPages * m_nPage;
        if (mmap(pAbove, m_nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != pAbove)
            return;
        if (ProtectedByAnotherThread(pAbove, m_nPage, nProtectionAbove)) m_pTop = pAbove;
    }
    ~StackWithPageAbove() {
        if (m_pMapping != nullptr) munmap(m_pMapping, MappedBytes());
    }
    StackWithPageAbove(const StackWithPageAbove&) = delete;
    StackWithPageAbove& operator=(const StackWithPageAbove&) = delete;

    // The first byte of the page above; the consumer's data lies in the kDataBytes below it.
    uint8_t* Top() const { return m_pTop; }

    // Runs `call` on this stack, its frames `nGap` bytes below the consumer's data.
    int32_t Run(const std::function<int32_t()>& call, StackEntry entry = StackEntry::kContext, size_t nGap = 0,
                bool bFill = true) {
        if (bFill) memset(m_pTop - kDataBytes, kPattern, kDataBytes);
        const size_t nStackBytes = kStackPages * m_nPage - kDataBytes - nGap;
        s_pCall = &call;
        s_nResult = kNotRun;
        if (entry == StackEntry::kContext) {
            ucontext_t back = {};
            ucontext_t on = {};
            getcontext(&on);
            on.uc_stack.ss_sp = m_pMapping;
            on.uc_stack.ss_size = nStackBytes;
            on.uc_link = &back;
            makecontext(&on, &StackWithPageAbove::Enter, 0);
            swapcontext(&back, &on);
        } else {
            stack_t alternate = {};
            alternate.ss_sp = m_pMapping;
            alternate.ss_size = nStackBytes;
            stack_t before = {};
            struct sigaction action = {};
            action.sa_handler = &StackWithPageAbove::OnSignal;
            action.sa_flags = SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            struct sigaction handlerBefore = {};
            if (sigaltstack(&alternate, &before) == 0) {
                if (sigaction(SIGUSR2, &action, &handlerBefore) == 0) {
                    raise(SIGUSR2);
                    sigaction(SIGUSR2, &handlerBefore, nullptr);
                }
                sigaltstack(&before, nullptr);
            }
        }
        return s_nResult;
    }

    // Runs `call` as Run does, frames a page below the consumer's data, while the data's page has
    // the given protection from another thread; the page may be written again afterwards.
    int32_t RunWithDataPageProtected(int nProtection, const std::function<int32_t()>& call, StackEntry entry) {
        uint8_t* pDataPage = m_pTop - m_nPage;
        if (!ProtectedByAnotherThread(pDataPage, m_nPage, nProtection)) return kNotRun;
        const int32_t nRet = Run(call, entry, m_nPage, false);
        return ProtectedByAnotherThread(pDataPage, m_nPage, PROT_READ | PROT_WRITE) ? nRet : kNotRun;
    }

    static constexpr int32_t kNotRun = 1;

private:
    size_t MappedBytes() const { return kStackPages * m_nPage + m_nPage; }
    static bool ProtectedByAnotherThread(void* pAt, size_t nBytes, int nProtection) {
        bool bDone = false;
        std::thread([&] { bDone = mprotect(pAt, nBytes, nProtection) == 0; }).join();
        return bDone;
    }
    static void Enter() { s_nResult = (*s_pCall)(); }
    static void OnSignal(int) { Enter(); }

    static constexpr size_t kStackPages = 64;
    static inline const std::function<int32_t()>* s_pCall = nullptr;
    static inline volatile int32_t s_nResult = 0;
    size_t m_nPage;
    uint8_t* m_pMapping = nullptr;
    uint8_t* m_pTop = nullptr;
};

class ProducerConsumerStack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(producer.GCInitLib(), 0);
        ASSERT_FALSE(producer.OpenFirstInterface(&hSystem, &hIface).empty());
    }
    void TearDown() override {
        if (hSystem != nullptr) {
            EXPECT_EQ(producer.TLClose(hSystem), 0);
        }
        EXPECT_EQ(producer.GCCloseLib(), 0);
    }

    SimulatedCards cards;
    ProducerLibrary producer;
    void* hSystem = nullptr;
    void* hIface = nullptr;
};

// What a call found at `nFromTop` bytes below the top: the bytes as a number, unaligned.
template <class T>
T At(uint8_t* pTop, size_t nFromTop) {
    T value;
    memcpy(&value, pTop - nFromTop, sizeof value);
    return value;
}

template <class T>
void Put(uint8_t* pTop, size_t nFromTop, T value) {
    memcpy(pTop - nFromTop, &value, sizeof value);
}

TEST_F(ProducerConsumerStack, PortCallsDecideTheTopPageAndThePageAboveAsAnyOther) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer does not follow a switch of stacks";
#endif
    const uint32_t kWritten = 1000;
    // Offsets are bytes below the top: 8 puts a size word wholly in the top page, 4 runs it into
    // the page above; a 4-byte value at 2 runs into it too, 0 lies in it.
    struct Case {
        const char* what;
        std::function<int32_t(uint8_t*)> call;
        int32_t nBelowClosed;
        int32_t nBelowReadOnly;
        // Checks the consumer's data after the call; `bServed` when it answered 0.
        std::function<void(uint8_t*, bool)> expect;
    };
    auto read = [&](uint8_t* pTop, size_t nSizeAt, size_t nValueAt) {
        if (nSizeAt >= 8) Put<size_t>(pTop, nSizeAt, 4);
        return producer.GCReadPort(hIface, 0x4000, pTop - nValueAt, reinterpret_cast<size_t*>(pTop - nSizeAt));
    };
    auto write = [&](uint8_t* pTop, size_t nSizeAt, size_t nValueAt) {
        if (nSizeAt >= 8) Put<size_t>(pTop, nSizeAt, 4);
        if (nValueAt >= 4) Put<uint32_t>(pTop, nValueAt, kWritten);
        return producer.GCWritePort(hIface, 0x4008, pTop - nValueAt, reinterpret_cast<size_t*>(pTop - nSizeAt));
    };
    // Count at 128, entries at 120, each entry's value given.
    auto stacked = [&](bool bRead, uint8_t* pTop, size_t nCountAt, size_t nEntriesAt, size_t nValueAt) {
        if (nCountAt >= 8) Put<size_t>(pTop, nCountAt, 1);
        if (nEntriesAt >= sizeof(PORT_STACK_ENTRY))
            Put(pTop, nEntriesAt, PORT_STACK_ENTRY{bRead ? 0x4000u : 0x4008u, pTop - nValueAt, 4});
        if (!bRead && nValueAt >= 4) Put<uint32_t>(pTop, nValueAt, kWritten);
        auto* pEntries = reinterpret_cast<PORT_STACK_ENTRY*>(pTop - nEntriesAt);
        auto* piCount = reinterpret_cast<size_t*>(pTop - nCountAt);
        return bRead ? producer.GCReadPortStacked(hIface, pEntries, piCount)
                     : producer.GCWritePortStacked(hIface, pEntries, piCount);
    };
    auto untouched = [](uint8_t* pTop, size_t nFromTop, size_t nBytes, const char* what) {
        for (size_t i = 0; i < nBytes; ++i) EXPECT_EQ(pTop[-static_cast<ptrdiff_t>(nFromTop - i)], kPattern) << what;
    };
    const Case cases[] = {
        {"read, size and value in the top page", [&](uint8_t* p) { return read(p, 8, 16); }, 0, 0,
         [](uint8_t* p, bool) { EXPECT_EQ(At<size_t>(p, 8), 4u); }},
        {"read, size running into the page above", [&](uint8_t* p) { return read(p, 4, 16); }, kRefusedArgument,
         kRefusedArgument,
         [&](uint8_t* p, bool) {
             untouched(p, 4, 4, "size's bytes in the top page");
             untouched(p, 16, 4, "value");
         }},
        {"read, value running into the page above", [&](uint8_t* p) { return read(p, 16, 2); }, kRefusedArgument,
         kRefusedArgument,
         [&](uint8_t* p, bool) {
             EXPECT_EQ(At<size_t>(p, 16), 0u) << "a writable size is cleared";
             untouched(p, 2, 2, "value's bytes in the top page");
         }},
        {"read, value in the page above", [&](uint8_t* p) { return read(p, 8, 0); }, kRefusedArgument, kRefusedArgument,
         [](uint8_t* p, bool) { EXPECT_EQ(At<size_t>(p, 8), 0u); }},
        {"write, size and value in the top page", [&](uint8_t* p) { return write(p, 8, 16); }, 0, 0,
         [](uint8_t* p, bool) { EXPECT_EQ(At<size_t>(p, 8), 4u); }},
        {"write, size running into the page above", [&](uint8_t* p) { return write(p, 4, 16); }, kRefusedArgument,
         kRefusedArgument, [&](uint8_t* p, bool) { untouched(p, 4, 4, "size's bytes in the top page"); }},
        // A write only reads its value: a page that may be read serves.
        {"write, value running into the page above", [&](uint8_t* p) { return write(p, 16, 2); }, kRefusedArgument, 0,
         [](uint8_t* p, bool bServed) { EXPECT_EQ(At<size_t>(p, 16), bServed ? 4u : 0u); }},
        {"stacked read, all in the top page", [&](uint8_t* p) { return stacked(true, p, 128, 120, 16); }, 0, 0,
         [](uint8_t* p, bool) { EXPECT_EQ(At<PORT_STACK_ENTRY>(p, 120).Size, 4u); }},
        {"stacked read, count running into the page above", [&](uint8_t* p) { return stacked(true, p, 4, 120, 16); },
         kRefusedArgument, kRefusedArgument,
         [&](uint8_t* p, bool) {
             untouched(p, 4, 4, "count's bytes in the top page");
             untouched(p, 16, 4, "value");
         }},
        {"stacked read, entries running into the page above", [&](uint8_t* p) { return stacked(true, p, 128, 16, 64); },
         kRefusedArgument, kRefusedArgument, [&](uint8_t* p, bool) { untouched(p, 64, 4, "value"); }},
        {"stacked read, value running into the page above", [&](uint8_t* p) { return stacked(true, p, 128, 120, 2); },
         kRefusedArgument, kRefusedArgument,
         [&](uint8_t* p, bool) {
             untouched(p, 2, 2, "value's bytes in the top page");
             EXPECT_EQ(At<PORT_STACK_ENTRY>(p, 120).Size, 4u) << "the entry is left as it was";
         }},
        {"stacked write, value running into the page above", [&](uint8_t* p) { return stacked(false, p, 128, 120, 2); },
         kRefusedArgument, 0, [](uint8_t* p, bool) { EXPECT_EQ(At<size_t>(p, 128), 1u); }},
    };
    // Gaps put the calls' frames in the top page, at odd places, or wholly in the page below it,
    // where the consumer's data is asked of the system like any other.
    const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t gaps[] = {0, 1000, 2600, 3304, 3700, nPage + 24};
    for (const bool bSecret : {false, true}) {
        for (const int nAbove : {PROT_NONE, PROT_READ}) {
            StackWithPageAbove stack(nAbove, bSecret);
            if (bSecret && stack.Top() == nullptr) continue;  // no secret memory on this system
            ASSERT_NE(stack.Top(), nullptr);
            for (const StackEntry entry : {StackEntry::kContext, StackEntry::kSignal}) {
                for (const size_t nGap : gaps) {
                    for (const Case& each : cases) {
                        const std::string what = std::string(each.what) +
                                                 (nAbove == PROT_NONE ? ", closed" : ", read-only") +
                                                 (bSecret ? ", secret stack" : "") +
                                                 (entry == StackEntry::kSignal ? ", in a signal handler" : "") +
                                                 ", gap " + std::to_string(nGap);
                        const int32_t nExpected = nAbove == PROT_NONE ? each.nBelowClosed : each.nBelowReadOnly;
                        const int32_t nRet = stack.Run([&] { return each.call(stack.Top()); }, entry, nGap);
                        EXPECT_EQ(nRet, nExpected) << what;
                        SCOPED_TRACE(what);
                        each.expect(stack.Top(), nRet == 0);
                    }
                }
            }
        }
    }
}

// Another thread closes the page of the consumer's data, or leaves it only to be read, before the
// call, while the calls' frames lie in the page below: each call is refused and leaves it as it was.
TEST_F(ProducerConsumerStack, DataPageProtectedByAnotherThreadIsRefused) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer does not follow a switch of stacks";
#endif
    const uint32_t kValue = 1000;
    StackWithPageAbove stack(PROT_READ | PROT_WRITE, false);
    uint8_t* pTop = stack.Top();
    ASSERT_NE(pTop, nullptr);
    auto* piSize = reinterpret_cast<size_t*>(pTop - 8);
    auto* piCount = reinterpret_cast<size_t*>(pTop - 128);
    auto* pEntries = reinterpret_cast<PORT_STACK_ENTRY*>(pTop - 120);
    const std::pair<const char*, std::function<int32_t()>> calls[] = {
        {"read", [&] { return producer.GCReadPort(hIface, 0x4000, pTop - 16, piSize); }},
        {"write", [&] { return producer.GCWritePort(hIface, 0x4008, pTop - 16, piSize); }},
        {"stacked read", [&] { return producer.GCReadPortStacked(hIface, pEntries, piCount); }},
        {"stacked write", [&] { return producer.GCWritePortStacked(hIface, pEntries, piCount); }},
    };
    for (const int nProtection : {PROT_READ, PROT_NONE}) {
        for (const StackEntry entry : {StackEntry::kContext, StackEntry::kSignal}) {
            for (const auto& [pWhat, call] : calls) {
                const std::string what = std::string(pWhat) + (nProtection == PROT_NONE ? ", closed" : ", read-only") +
                                         (entry == StackEntry::kSignal ? ", in a signal handler" : "");
                Put<size_t>(pTop, 8, 4);
                Put<uint32_t>(pTop, 16, kValue);
                Put<size_t>(pTop, 128, 1);
                Put(pTop, 120, PORT_STACK_ENTRY{0x4008, pTop - 16, 4});
                EXPECT_EQ(stack.RunWithDataPageProtected(nProtection, call, entry), kRefusedArgument) << what;
                EXPECT_EQ(At<size_t>(pTop, 8), 4u) << what;
                EXPECT_EQ(At<uint32_t>(pTop, 16), kValue) << what;
                EXPECT_EQ(At<size_t>(pTop, 128), 1u) << what;
                EXPECT_EQ(At<PORT_STACK_ENTRY>(pTop, 120).Size, 4u) << what;
            }
        }
    }
}

}  // namespace
