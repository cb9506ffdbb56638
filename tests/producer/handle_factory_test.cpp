/*
 * Exercises CHandleFactory, which hands out module objects as handles, locks them for the length
 * of a call and destroys them, and CRWLock, a shared and exclusive lock. Small test modules count
 * their live instances, so a test can tell whether the factory really deleted them. Each
 * successful GetHandleObjAndLock needs one ReleaseHandle, since DestroyHandle waits for calls
 * still inside. The last two tests use threads to check that waiting and the order in which the
 * lock admits readers and writers.
 */
#include "HandleFactory/HandleFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Raised in the constructors and lowered in the destructors, so 0 at the end of a test means no
// counted module leaked. It is atomic because one test destroys its module on another thread.
std::atomic<int> g_liveModules{0};

class CTestSystem : public CHandleObject, public IGenTLBase {
public:
    CTestSystem() { ++g_liveModules; }
    ~CTestSystem() override { --g_liveModules; }
    int32_t GetNumURLs(uint32_t* count) override {
        *count = 1;
        return 0;
    }
    // Atomic because eight callers raise it while sharing the object.
    std::atomic<int> calls{0};
};

// Never created; it only serves as the wrong class to ask a handle for.
class CTestInterface : public CHandleObject, public IGenTLBase {};

class CRefusedModule : public CHandleObject, public IGenTLBase {
public:
    CRefusedModule() { ++g_liveModules; }
    ~CRefusedModule() override { --g_liveModules; }
    // A nonzero result makes CreateHandle fail; the caller gets NIVRA_ERR_RESOURCE, not this
    // value.
    int32_t OnCreate() override { return 1; }
};

TEST(ProducerHandleFactory, NullUnknownAndWrongClassHandles) {
    CHandleFactory factory;
    int32_t status = 0;
    EXPECT_EQ(factory.GetHandleObjAndLock<CTestSystem>(nullptr, &status), nullptr);
    EXPECT_EQ(status, NIVRA_ERR_INVALID_HANDLE);
    EXPECT_EQ(factory.ReleaseHandle(nullptr), NIVRA_ERR_PARAMETER);
    EXPECT_EQ(factory.DestroyHandle(nullptr), NIVRA_ERR_INVALID_HANDLE);
    // A valid address that the factory never handed out, so it must be refused like null.
    int stranger = 0;
    EXPECT_EQ(factory.GetHandleObjAndLock<CTestSystem>(&stranger, &status), nullptr);
    EXPECT_EQ(status, NIVRA_ERR_INVALID_HANDLE);
    EXPECT_EQ(factory.ReleaseHandle(&stranger), NIVRA_ERR_INVALID_HANDLE);

    CTestSystem* system = nullptr;
    ASSERT_EQ(factory.CreateHandle(&system), 0);
    // The handle is known but its object is of another class, hence a different error from that of
    // an unknown handle.
    EXPECT_EQ(factory.GetHandleObjAndLock<CTestInterface>(system, &status), nullptr);
    EXPECT_EQ(status, NIVRA_ERR_NOT_SUPPORT);
    IGenTLPort* port = factory.GetHandleObjAndLock<IGenTLPort>(system, &status);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(status, 0);
    uint32_t urls = 0;
    EXPECT_EQ(port->GetNumURLs(&urls), 0);
    EXPECT_EQ(urls, 1u);
    IGenTLEventSrc* events = factory.GetHandleObjAndLock<IGenTLEventSrc>(system, &status);
    ASSERT_NE(events, nullptr);
    // CTestSystem overrides only GetNumURLs among the port and event calls, so this reaches the
    // inherited refusal.
    EXPECT_EQ(events->RegisterEvent(1002, nullptr), NIVRA_ERR_NOT_SUPPORT);
    // Two releases match the two successful lookups above; the failed one holds no lock. A lock
    // left over here would keep DestroyHandle waiting on this same thread.
    EXPECT_EQ(factory.ReleaseHandle(system), 0);
    EXPECT_EQ(factory.ReleaseHandle(system), 0);

    EXPECT_EQ(factory.DestroyHandle(system), 0);
    EXPECT_EQ(factory.DestroyHandle(system), NIVRA_ERR_INVALID_HANDLE);
    EXPECT_EQ(factory.GetHandleObjAndLock<CTestSystem>(system, &status), nullptr);
    EXPECT_EQ(status, NIVRA_ERR_INVALID_HANDLE);
    EXPECT_EQ(g_liveModules.load(), 0);
}

TEST(ProducerHandleFactory, RefusedCreationLeavesNothingAndEntriesAreReused) {
    CHandleFactory factory;
    CRefusedModule* refused = nullptr;
    EXPECT_EQ(factory.CreateHandle(&refused), NIVRA_ERR_RESOURCE);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(factory.GetEntryCount(), 0u);
    EXPECT_EQ(g_liveModules.load(), 0);

    CTestSystem* first = nullptr;
    CTestSystem* second = nullptr;
    ASSERT_EQ(factory.CreateHandle(&first), 0);
    ASSERT_EQ(factory.CreateHandle(&second), 0);
    EXPECT_EQ(factory.GetEntryCount(), 2u);
    ASSERT_EQ(factory.DestroyHandle(first), 0);
    CTestSystem* third = nullptr;
    ASSERT_EQ(factory.CreateHandle(&third), 0);
    // The third module brings the count back to 2 instead of raising it to 3.
    EXPECT_EQ(factory.GetEntryCount(), 2u);
    factory.DestroyAll();
    EXPECT_EQ(factory.GetEntryCount(), 0u);
    EXPECT_EQ(g_liveModules.load(), 0);
}

// Eight threads keep calling through the handle while a ninth destroys it: the destruction waits
// for the calls already inside, and every call that starts later is refused.
TEST(ProducerHandleFactory, DestroyWaitsForCallersInsideAndRefusesLaterOnes) {
    CHandleFactory factory;
    CTestSystem* system = nullptr;
    ASSERT_EQ(factory.CreateHandle(&system), 0);
    const void* handle = system;
    std::atomic<bool> destroyStarted{false};
    std::atomic<bool> destroyed{false};
    std::atomic<int> inside{0};
    std::atomic<int> refused{0};
    std::atomic<int> sawDestroyedObject{0};
    std::atomic<int> successfulCalls{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] {
            for (;;) {
                int32_t status = 0;
                CTestSystem* object = factory.GetHandleObjAndLock<CTestSystem>(handle, &status);
                if (object == nullptr) {
                    EXPECT_EQ(status, NIVRA_ERR_INVALID_HANDLE);
                    // The flag is set before DestroyHandle is called, so a refusal seen without it
                    // would have come too early.
                    EXPECT_TRUE(destroyStarted.load());
                    ++refused;
                    return;
                }
                ++inside;
                // The lock is held here, so destruction must not have finished; the flag is set
                // only after DestroyHandle returns.
                if (destroyed.load()) ++sawDestroyedObject;
                object->calls.fetch_add(1);
                // Lengthens the call so that destruction is likely to meet callers inside.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++successfulCalls;
                // Lowered before the release. In the other order, DestroyHandle could return while
                // the count was still above 0, and the destroyer's check would fail wrongly.
                --inside;
                EXPECT_EQ(factory.ReleaseHandle(handle), 0);
            }
        });
    }
    while (successfulCalls.load() < 100) std::this_thread::yield();
    std::thread destroyer([&] {
        destroyStarted.store(true);
        EXPECT_EQ(factory.DestroyHandle(handle), 0);
        EXPECT_EQ(inside.load(), 0) << "destruction returned while a call was inside";
        destroyed.store(true);
    });
    destroyer.join();
    // A caller leaves its loop only when refused, so these joins finish only if each of the eight
    // was turned away once.
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(sawDestroyedObject.load(), 0);
    EXPECT_EQ(refused.load(), 8);
    EXPECT_EQ(g_liveModules.load(), 0);
    int32_t status = 0;
    EXPECT_EQ(factory.GetHandleObjAndLock<CTestSystem>(handle, &status), nullptr);
    EXPECT_EQ(status, NIVRA_ERR_INVALID_HANDLE);
}

TEST(ProducerHandleFactory, WaitingWriterHoldsBackNewReaders) {
    CRWLock lock;
    // Held by this thread so that the writer has to wait.
    lock.LockShared();
    std::atomic<bool> writerIn{false};
    std::atomic<bool> lateReaderIn{false};
    std::thread writer([&] {
        lock.Lock();
        writerIn = true;
        lock.Unlock();
    });
    // Gives the writer time to start waiting before the second reader arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread lateReader([&] {
        lock.LockShared();
        lateReaderIn = true;
        EXPECT_TRUE(writerIn.load()) << "a reader arriving behind a waiting writer goes after it";
        lock.UnlockShared();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(writerIn.load());
    // Only a shared lock is held, so this reader is kept out by the waiting writer alone.
    EXPECT_FALSE(lateReaderIn.load());
    lock.UnlockShared();
    writer.join();
    lateReader.join();
    EXPECT_TRUE(lateReaderIn.load());
}

}  // namespace
