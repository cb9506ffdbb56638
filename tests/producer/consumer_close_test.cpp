// Closing the producer while other threads of the consumer are still inside it: waiters without a
// time limit on the card's events, calls in flight during GCCloseLib. A close must return, wake
// every waiter and free nothing a call still uses.
#include "producer_library.h"
#include "simulated_cards.h"
#include "support/fork_beside_threads.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const uint64_t kNoTimeLimit = 0xFFFFFFFFFFFFFFFFull;
const int32_t kAbort = -1012;
const int32_t kNotInitialized = -1002;

class ProducerClose : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(producer.GCInitLib(), 0); }

    // A System with its list read and the first interface open on it.
    void OpenInterface(void** phSystem, void** phIface) {
        ASSERT_EQ(producer.TLOpen(phSystem), 0);
        uint8_t bChanged = 0;
        ASSERT_EQ(producer.TLUpdateInterfaceList(*phSystem, &bChanged, 1000), 0);
        char id[128] = {};
        size_t nSize = sizeof id;
        ASSERT_EQ(producer.TLGetInterfaceID(*phSystem, 0, id, &nSize), 0);
        ASSERT_EQ(producer.TLOpenInterface(*phSystem, id, phIface), 0);
    }

    // Runs the step on its own thread; a step still running after a minute has hung, and the test
    // program ends rather than wait for ever.
    template <class Step>
    void WithinAMinute(const char* pWhat, Step step) {
        std::packaged_task<void()> task(step);
        std::future<void> done = task.get_future();
        std::thread runner(std::move(task));
        if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            fprintf(stderr, "%s did not return within a minute\n", pWhat);
            cards.simulator.Kill();
            std::_Exit(1);
        }
        runner.join();
    }

    SimulatedCards cards;
    ProducerLibrary producer;
};

// A page that holds a thread inside the library call that first touches it, its check of the
// page included: the page is not there yet, and the system waits for this object to supply it
// (userfaultfd) until the release.
class HeldPage {
public:
    HeldPage() {
        m_nSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* pPage = mmap(nullptr, m_nSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pPage == MAP_FAILED) throw std::runtime_error("mmap");
        m_pPage = static_cast<char*>(pPage);
        m_fd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC));
        if (m_fd < 0) {
            m_nRefusal = errno;
            return;
        }
        uffdio_api api = {};
        api.api = UFFD_API;
        uffdio_register area = {};
        area.range = {reinterpret_cast<uintptr_t>(m_pPage), m_nSize};
        area.mode = UFFDIO_REGISTER_MODE_MISSING;
        if (ioctl(m_fd, UFFDIO_API, &api) != 0 || ioctl(m_fd, UFFDIO_REGISTER, &area) != 0)
            throw std::runtime_error("userfaultfd register");
        m_supplier = std::thread([this] { SupplyOnRelease(); });
    }
    ~HeldPage() {
        if (m_supplier.joinable()) {
            Release();
            // Touched here when no call did, so the supplier has its one fault to answer.
            static_cast<void>(*static_cast<volatile char*>(m_pPage));
            m_supplier.join();
        }
        if (m_fd >= 0) close(m_fd);
        munmap(m_pPage, m_nSize);
    }
    HeldPage(const HeldPage&) = delete;
    HeldPage& operator=(const HeldPage&) = delete;

    // Whether the system lets this process hold its own page faults.
    bool Available() const { return m_fd >= 0; }
    const char* Refusal() const { return strerror(m_nRefusal); }
    void** Address() const { return reinterpret_cast<void**>(m_pPage); }
    bool Holding() const { return m_bHolding; }
    void Release() { m_bReleased = true; }

private:
    void SupplyOnRelease() {
        uffd_msg message = {};
        while (read(m_fd, &message, sizeof message) != static_cast<ssize_t>(sizeof message) ||
               message.event != UFFD_EVENT_PAGEFAULT) {
        }
        m_bHolding = true;
        while (!m_bReleased) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        uffdio_zeropage zero = {};
        zero.range = {reinterpret_cast<uintptr_t>(m_pPage), m_nSize};
        ioctl(m_fd, UFFDIO_ZEROPAGE, &zero);
    }

    char* m_pPage = nullptr;
    size_t m_nSize = 0;
    int m_fd = -1;
    int m_nRefusal = 0;
    std::thread m_supplier;
    std::atomic<bool> m_bHolding{false};
    std::atomic<bool> m_bReleased{false};
};

enum class CloseBy { Interface, System, Library };

TEST_F(ProducerClose, EveryCloseReturnsAndWakesEveryWaiterWithoutATimeLimit) {
    const struct {
        int32_t nEvent;
        CloseBy closeBy;
        const char* pName;
    } closes[] = {
        {1002, CloseBy::Interface, "1002 IFClose"},  {1002, CloseBy::System, "1002 TLClose"},
        {1002, CloseBy::Library, "1002 GCCloseLib"}, {1003, CloseBy::Interface, "1003 IFClose"},
        {1003, CloseBy::System, "1003 TLClose"},     {1003, CloseBy::Library, "1003 GCCloseLib"},
    };
    for (const auto& close : closes) {
        for (int nWaiters : {1, 2, 8}) {
            SCOPED_TRACE(std::string(close.pName) + " with " + std::to_string(nWaiters) + " waiters");
            void* hSystem = nullptr;
            void* hIface = nullptr;
            OpenInterface(&hSystem, &hIface);
            void* hEvent = nullptr;
            ASSERT_EQ(producer.GCRegisterEvent(hIface, close.nEvent, &hEvent), 0);
            std::atomic<int> nInside{0};
            std::vector<int32_t> answers(nWaiters, 0);
            std::vector<std::thread> waiters;
            for (int i = 0; i < nWaiters; ++i)
                waiters.emplace_back([&, i] {
                    uint8_t packet[2048];
                    size_t nSize = sizeof packet;
                    ++nInside;
                    answers[i] = producer.EventGetData(hEvent, packet, &nSize, kNoTimeLimit);
                });
            while (nInside < nWaiters) std::this_thread::yield();
            // Most likely waiting by now; the close must hold either way.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            WithinAMinute(close.pName, [&] {
                if (close.closeBy == CloseBy::Interface) {
                    EXPECT_EQ(producer.IFClose(hIface), 0);
                }
                if (close.closeBy != CloseBy::Library) {
                    EXPECT_EQ(producer.TLClose(hSystem), 0);
                }
                if (close.closeBy == CloseBy::Library) {
                    EXPECT_EQ(producer.GCCloseLib(), 0);
                }
                for (std::thread& waiter : waiters) waiter.join();
            });
            for (int32_t nAnswer : answers)
                EXPECT_TRUE(nAnswer == kAbort || nAnswer == kInvalidHandle || nAnswer == kNotInitialized) << nAnswer;
            if (close.closeBy == CloseBy::Library) {
                ASSERT_EQ(producer.GCInitLib(), 0);
            }
        }
    }
    EXPECT_EQ(producer.GCCloseLib(), 0);
}

TEST_F(ProducerClose, TheLastCloseFromAnotherThreadWaitsForTheCallsInsideAndFreesNothingTheyUse) {
    HeldPage held;
    if (!held.Available()) GTEST_SKIP() << "userfaultfd is refused to this process: " << held.Refusal();
    void* hSystem = nullptr;
    void* hIface = nullptr;
    OpenInterface(&hSystem, &hIface);
    void* hEvent = nullptr;
    ASSERT_EQ(producer.GCRegisterEvent(hIface, 1003, &hEvent), 0);
    // Each thread calls until the library answers that it is closed or the handle is gone.
    std::atomic<int> nStarted{0};
    std::atomic<int> nOtherAnswers{0};
    auto untilClosed = [&](auto call) {
        ++nStarted;
        for (;;) {
            const int32_t nRet = call();
            if (nRet == kNotInitialized || nRet == kInvalidHandle) return;
            if (nRet != 0 && nRet != kAbort) ++nOtherAnswers;
        }
    };
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            untilClosed([&] {
                uint32_t nValue = 0;
                size_t nSize = 4;
                return producer.GCReadPort(hIface, 0x4008, &nValue, &nSize);
            });
        });
    callers.emplace_back([&] {
        untilClosed([&] {
            uint8_t bChanged = 0;
            return producer.TLUpdateInterfaceList(hSystem, &bChanged, 1000);
        });
    });
    callers.emplace_back([&] {
        untilClosed([&] {
            uint8_t packet[2048];
            size_t nSize = sizeof packet;
            return producer.EventGetData(hEvent, packet, &nSize, kNoTimeLimit);
        });
    });
    // One call held inside at its check of the place for the handle it makes: it holds no handle
    // the close could wait for.
    int32_t nHeldOpen = 1;
    std::thread heldOpen([&] { nHeldOpen = producer.TLOpen(held.Address()); });
    while (nStarted < static_cast<int>(callers.size()) || !held.Holding()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    WithinAMinute("GCCloseLib beside running calls", [&] {
        std::atomic<bool> bClosed{false};
        std::thread closer([&] {
            EXPECT_EQ(producer.GCCloseLib(), 0);
            bClosed = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(bClosed) << "the close returned while a call was inside";
        held.Release();
        heldOpen.join();
        closer.join();
        for (std::thread& caller : callers) caller.join();
    });
    EXPECT_EQ(nHeldOpen, 0);
    void* hHeldSystem = *held.Address();
    EXPECT_EQ(nOtherAnswers.load(), 0);
    uint32_t nValue = 0;
    size_t nSize = 4;
    EXPECT_EQ(producer.GCReadPort(hIface, 0x4008, &nValue, &nSize), kNotInitialized);
    ASSERT_EQ(producer.GCInitLib(), 0);
    EXPECT_EQ(producer.GCReadPort(hIface, 0x4008, &nValue, &nSize), kInvalidHandle);
    uint32_t nCount = 0;
    EXPECT_EQ(producer.TLGetNumInterfaces(hHeldSystem, &nCount), kInvalidHandle)
        << "the System the held call made went with the close";
    EXPECT_EQ(producer.GCCloseLib(), 0);
}

// Two threads started together on a signal, for calls that should meet.
template <class First, class Second>
void AtOnce(First first, Second second) {
    std::atomic<bool> bGo{false};
    std::thread one([&] {
        while (!bGo) std::this_thread::yield();
        first();
    });
    std::thread other([&] {
        while (!bGo) std::this_thread::yield();
        second();
    });
    bGo = true;
    one.join();
    other.join();
}

TEST_F(ProducerClose, AnInitDuringTheLastCloseWaitsForItAndTheOpenCountStaysRight) {
    WithinAMinute("inits meeting last closes", [&] {
        for (int round = 0; round < 200; ++round) {
            int32_t nClose = 1;
            int32_t nInit = 1;
            AtOnce([&] { nClose = producer.GCCloseLib(); }, [&] { nInit = producer.GCInitLib(); });
            ASSERT_EQ(nClose, 0) << round;
            ASSERT_EQ(nInit, 0) << round;
            // Open once, whichever came first: usable, and one close ends it.
            void* hSystem = nullptr;
            ASSERT_EQ(producer.TLOpen(&hSystem), 0) << round;
            ASSERT_EQ(producer.TLClose(hSystem), 0) << round;
            ASSERT_EQ(producer.GCCloseLib(), 0) << round;
            ASSERT_EQ(producer.GCCloseLib(), kNotInitialized) << round;
            ASSERT_EQ(producer.GCInitLib(), 0) << round;
        }
    });
    EXPECT_EQ(producer.GCCloseLib(), 0);
}

// What a child forked beside a close does: opens the library, uses it and closes it until it
// answers that it is closed. 0 when all went so; a child that waits for ever is ended by an alarm.
int UseLibraryInChild(ProducerLibrary& producer) {
    alarm(5);
    if (producer.GCInitLib() != 0) return 1;
        // The thread sanitizer's runtime keeps a lock of its own around loading a library, which a
        // fork may copy held; a System's description is loaded so, and is not asked for there.
#if !defined(__SANITIZE_THREAD__)
    void* hSystem = nullptr;
    if (producer.TLOpen(&hSystem) != 0) return 2;
    // The child lists the cards and opens, through connections of its own, the one its parent
    // has not open: the driver lets one process at a time have a card.
    uint8_t bChanged = 0;
    uint32_t nCount = 0;
    char id[128] = {};
    size_t nSize = sizeof id;
    void* hIface = nullptr;
    if (producer.TLUpdateInterfaceList(hSystem, &bChanged, 1000) != 0 || bChanged != 1) return 5;
    if (producer.TLGetNumInterfaces(hSystem, &nCount) != 0 || nCount != 2) return 6;
    if (producer.TLGetInterfaceID(hSystem, 1, id, &nSize) != 0) return 7;
    if (producer.TLOpenInterface(hSystem, id, &hIface) != 0) return 8;
    uint32_t nValue = 0;
    nSize = sizeof nValue;
    if (producer.GCReadPort(hIface, 0x4000, &nValue, &nSize) != 0) return 9;
    if (producer.IFClose(hIface) != 0) return 10;
    if (producer.TLClose(hSystem) != 0) return 3;
#endif
    // The parent's open, when the fork came before its close, and the child's own.
    int nCloses = 0;
    while (nCloses < 3 && producer.GCCloseLib() == 0) ++nCloses;
    return nCloses >= 1 && nCloses <= 2 && producer.GCCloseLib() == kNotInitialized ? 0 : 4;
}

// The thread sanitizer makes each round several times slower.
#if defined(__SANITIZE_THREAD__)
const int kForkRounds = 20;
#else
const int kForkRounds = 100;
#endif

TEST_F(ProducerClose, AChildForkedDuringTheLastCloseUsesTheLibraryOfItsOwn) {
    // The close frees and allocates on its own thread as the fork comes.
    if (const char* pRefusal = ForkBesideThreadsRefusal()) GTEST_SKIP() << pRefusal;
    std::vector<int> failed;
    WithinAMinute("forks beside last closes", [&] {
        for (int round = 0; round < kForkRounds; ++round) {
            // An open interface gives the close requests to the driver: the fork meets it mid-way.
            void* hSystem = nullptr;
            void* hIface = nullptr;
            OpenInterface(&hSystem, &hIface);
            pid_t child = -1;
            AtOnce([&] { EXPECT_EQ(producer.GCCloseLib(), 0); },
                   [&] {
                       std::this_thread::sleep_for(std::chrono::microseconds(round % 8 * 250));
                       child = fork();
                       if (child == 0) _exit(UseLibraryInChild(producer));
                   });
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed.push_back(status);
            ASSERT_EQ(producer.GCInitLib(), 0);
        }
    });
    EXPECT_TRUE(failed.empty()) << failed.size() << " children failed, the first with status " << failed.front();
    EXPECT_EQ(producer.GCCloseLib(), 0);
}

}  // namespace
