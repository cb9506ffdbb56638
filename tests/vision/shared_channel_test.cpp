/*
 * Exercises the shared-memory channel through which openers of one name pass byte payloads, with
 * both ends held in this process. Tests write through one channel and read through another, and
 * some open the underlying .data and .lock objects directly to inspect or damage what the channel
 * relies on. The fixture gives each test its own name and removes both objects afterwards. A
 * replaced operator new lets the last test fail a chosen allocation on its own thread and then
 * probe the lock.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "vision/hmi_shared_channel.h"

namespace {
// When positive, the allocation that brings it to zero on this thread fails.
thread_local long allocations_until_failure = 0;
}  // namespace

// Lets a test fail any one allocation, to show that no failure leaves the channel lock held.
// Out of line, so that the compiler pairs each free with this malloc and not with new.
__attribute__((noinline)) void* operator new(std::size_t size) {
    // The counter is tested before it is decremented, so 0 means off. Set to 3, it lets two
    // allocations pass, throws on the third and stands at 0, after which allocations succeed
    // again.
    if (allocations_until_failure > 0 && --allocations_until_failure == 0) throw std::bad_alloc();
    // malloc(0) may return null, which would be taken for a failure here, so at least one byte is
    // requested.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// A channel name of this test alone; its objects are removed afterwards.
class SharedChannelTest : public testing::Test {
protected:
    // The process id keeps simultaneous runs apart, the test name keeps the tests of one run
    // apart.
    std::string name =
        "ChannelTest." + std::to_string(getpid()) + "." + testing::UnitTest::GetInstance()->current_test_info()->name();
    void TearDown() override {
        hmi::platform::RemoveSharedObject(HmiSharedChannel::ObjectName(name) + ".data");
        hmi::platform::RemoveSharedObject(HmiSharedChannel::ObjectName(name) + ".lock");
    }
    // Copies the header out through a mapping of its own, so the result stays usable after that
    // mapping closes on return.
    HmiSharedChannelHeader Header() {
        bool created = false;
        std::string error;
        auto mapping = hmi::platform::SharedMapping::Open(HmiSharedChannel::ObjectName(name) + ".data",
                                                          sizeof(HmiSharedChannelHeader), created, error);
        HmiSharedChannelHeader header{};
        std::memcpy(&header, mapping->data(), sizeof(header));
        return header;
    }
};

TEST_F(SharedChannelTest, CapacityOutsideTheRangeIsRefused) {
    // A refusal is reported through error on the returned channel, not by a null pointer, so a
    // refused channel can still be asked to write and answers false.
    EXPECT_EQ(HmiSharedChannel::Open(name, 0)->error, "本机通信容量无效");
    EXPECT_EQ(HmiSharedChannel::Open(name, 33554433u)->error, "本机通信容量无效");
    EXPECT_FALSE(HmiSharedChannel::Open(name, 0)->Write({1}));
}

TEST_F(SharedChannelTest, PayloadUpToCapacityTravelsOnceBetweenOpeners) {
    auto writer = HmiSharedChannel::Open(name, 16);
    auto reader = HmiSharedChannel::Open(name, 16);
    ASSERT_EQ(writer->error, "");
    ASSERT_EQ(reader->error, "");
    // One byte over the capacity. The refused write uses up no sequence number: the first payload
    // read below carries 1.
    EXPECT_FALSE(writer->Write(std::vector<std::uint8_t>(17, 1)));
    const std::vector<std::uint8_t> full(16, 9);
    ASSERT_TRUE(writer->Write(full));

    std::vector<std::uint8_t> out;
    std::uint64_t sequence = 0;
    ASSERT_TRUE(reader->Read(out, sequence));
    EXPECT_EQ(out, full);
    EXPECT_EQ(sequence, 1u);
    // sequence goes back in holding the number last read; with no newer write there is nothing to
    // return.
    EXPECT_FALSE(reader->Read(out, sequence));
    ASSERT_TRUE(writer->Write({1, 2, 3}));
    ASSERT_TRUE(reader->Read(out, sequence));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(Header().magic, 0x484D4931u);
    EXPECT_EQ(Header().capacity, 16u);
}

TEST_F(SharedChannelTest, EmptyOrOversizedLengthReadsAsNothingNew) {
    auto channel = HmiSharedChannel::Open(name, 16);
    std::vector<std::uint8_t> out;
    std::uint64_t sequence = 0;
    EXPECT_FALSE(channel->Read(out, sequence));
    // Write accepts an empty payload, yet Read does not report it.
    ASSERT_TRUE(channel->Write({}));
    EXPECT_FALSE(channel->Read(out, sequence));

    ASSERT_TRUE(channel->Write({5}));
    bool created = false;
    std::string error;
    auto mapping = hmi::platform::SharedMapping::Open(HmiSharedChannel::ObjectName(name) + ".data", 24, created, error);
    // The payload 5 is still unread, so Read would return it if the length at offset 8 were left
    // alone. 17 is one more than the capacity of 16.
    const std::uint32_t too_long = 17;
    std::memcpy(mapping->data() + 8, &too_long, 4);
    EXPECT_FALSE(channel->Read(out, sequence));
}

TEST_F(SharedChannelTest, ExistingObjectOfAnotherCapacityIsIncompatible) {
    auto first = HmiSharedChannel::Open(name, 64);
    ASSERT_EQ(first->error, "");
    // The direction decides the message: 128 against an existing 64 is a size mismatch, 32 against
    // 64 a protocol mismatch.
    EXPECT_EQ(HmiSharedChannel::Open(name, 128)->error, "本机共享缓冲大小不兼容");
    auto smaller = HmiSharedChannel::Open(name, 32);
    EXPECT_EQ(smaller->error, "本机通信协议不兼容");
    EXPECT_FALSE(smaller->Write({1}));
}

TEST_F(SharedChannelTest, ForeignMagicIsIncompatible) {
    auto first = HmiSharedChannel::Open(name, 64);
    bool created = false;
    std::string error;
    auto mapping = hmi::platform::SharedMapping::Open(HmiSharedChannel::ObjectName(name) + ".data", 24, created, error);
    // Clears the magic at the start of the header. It matters to a channel being opened and also
    // to one already open, whose next write fails.
    std::memset(mapping->data(), 0, 4);
    EXPECT_EQ(HmiSharedChannel::Open(name, 64)->error, "本机通信协议不兼容");
    EXPECT_FALSE(first->Write({1}));
}

TEST_F(SharedChannelTest, TheLastChannelClosedInThisProcessRemovesTheObjects) {
    // Linux shows POSIX shared memory objects as files under /dev/shm. No slash is added because
    // the object name brings its own.
    const std::string data = "/dev/shm" + HmiSharedChannel::ObjectName(name) + ".data";
    const std::string lock = "/dev/shm" + HmiSharedChannel::ObjectName(name) + ".lock";
    auto writer = HmiSharedChannel::Open(name, 16);
    auto reader = HmiSharedChannel::Open(name, 16);
    ASSERT_EQ(reader->error, "");
    writer.reset();
    EXPECT_TRUE(std::filesystem::exists(data));
    EXPECT_TRUE(std::filesystem::exists(lock));
    ASSERT_TRUE(reader->Write({7}));
    reader.reset();
    EXPECT_FALSE(std::filesystem::exists(data));
    EXPECT_FALSE(std::filesystem::exists(lock));
    // A channel refused for its capacity leaves the objects of the one that made them alone.
    auto first = HmiSharedChannel::Open(name, 64);
    // The refused channel is a temporary destroyed at the end of this statement, before the check
    // that the data object still exists.
    EXPECT_EQ(HmiSharedChannel::Open(name, 128)->error, "本机共享缓冲大小不兼容");
    EXPECT_TRUE(std::filesystem::exists(data));
}

// A lock object whose creator died before making it usable: left unsized, or sized but never
// initialised. Once older than a creator's wait it is taken over and works.
TEST_F(SharedChannelTest, ALockObjectLeftUninitialisedIsTakenOverOnceOlderThanTheCreatorsWait) {
    const std::string lock_name = HmiSharedChannel::ObjectName(name) + ".lock";
    // The first pass leaves an object of zero length, the second one of 4096 zero bytes.
    for (const bool sized : {false, true}) {
        hmi::platform::RemoveSharedObject(lock_name);
        const int fd = shm_open(lock_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        if (sized) {
            ASSERT_EQ(ftruncate(fd, 4096), 0);
        }
        // Closing the descriptor leaves the object in place under its name, as the death of its
        // creator would.
        close(fd);

        // 60 ms outlasts the wait of 50 given to Open, so the object counts as abandoned.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        std::string error;
        auto taken = hmi::platform::SharedLock::Open(lock_name, 50, error);
        ASSERT_NE(taken, nullptr) << sized << error;
        auto other = hmi::platform::SharedLock::Open(lock_name, 50, error);
        ASSERT_NE(other, nullptr) << sized << error;
        EXPECT_EQ(taken->TryLock(), hmi::platform::SharedLockResult::Acquired);
        // Busy shows that both handles work on one lock, so the second opener joined it and did
        // not replace it.
        EXPECT_EQ(other->TryLock(), hmi::platform::SharedLockResult::Busy);
        taken->Unlock();
    }
    hmi::platform::RemoveSharedObject(lock_name);
    auto channel = HmiSharedChannel::Open(name, 16);
    EXPECT_EQ(channel->error, "");
}

// Fails the first allocation inside Open, then the second, and so on, until a run gets through
// with none failing. The probe is opened beforehand and must get the lock after every run.
TEST_F(SharedChannelTest, NoFailureInsideOpenLeavesTheLockHeld) {
    std::string error;
    auto probe = hmi::platform::SharedLock::Open(HmiSharedChannel::ObjectName(name) + ".lock", 1000, error);
    ASSERT_NE(probe, nullptr) << error;
    int failed_opens = 0;
    for (long failing = 1;; ++failing) {
        std::unique_ptr<HmiSharedChannel> channel;
        // Armed just before Open and cleared right after it, so that allocations made by the
        // checks do not fail.
        allocations_until_failure = failing;
        try {
            channel = HmiSharedChannel::Open(name, 16);
        } catch (const std::bad_alloc&) {
        }
        // Must be read before the reset. A counter still positive means that Open ended before the
        // chosen allocation was reached.
        const bool every_allocation_made = allocations_until_failure > 0;
        allocations_until_failure = 0;
        // A failure may surface as an exception, leaving channel null, or as an error on a
        // returned channel; this counts the second kind.
        if (channel && !channel->error.empty()) ++failed_opens;
        ASSERT_EQ(probe->TryLock(), hmi::platform::SharedLockResult::Acquired) << "allocation " << failing;
        probe->Unlock();
        if (every_allocation_made) {
            ASSERT_NE(channel, nullptr);
            EXPECT_EQ(channel->error, "");
            break;
        }
        ASSERT_LT(failing, 1000);
    }
    EXPECT_GE(failed_opens, 3);
}

}  // namespace
