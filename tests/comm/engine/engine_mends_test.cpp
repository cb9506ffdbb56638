#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

#include "comm/engine/engine_test_support.h"
#include "comm/engine/fake_session.h"
#include "comm/io_engine.h"
#include "model/logging/hmi_logger.h"
#include "support/fresh_process_death_tests.h"

namespace {

int CountLogLines(const std::string& part) {
    int count = 0;
    for (const std::string& line : HmiLogger::Instance().Recent()) count += line.find(part) != std::string::npos;
    return count;
}

// Runs in a child process: with the address space capped no thread stack can be mapped, so
// the lane cannot start. Returns the number of the first failed check, 0 when all held.
int ThreadStartFailureChild() {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    const std::vector<HmiDevice> devices = {TestDevice(1)};
    const std::vector<HmiTag> tags = {TestTag(10, 1), TestTag(11, 1)};
    rlimit original{};
    getrlimit(RLIMIT_AS, &original);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit tight{used + (4u << 20), original.rlim_max};
    if (setrlimit(RLIMIT_AS, &tight) != 0) return 1;
    try {
        engine.Configure(devices, tags);
        engine.Configure(devices, tags);
    } catch (...) {
        return 2;
    }
    if (setrlimit(RLIMIT_AS, &original) != 0) return 3;
    const hmi::IoResults failed = engine.Drain();
    if (failed.readings.size() != 2) return 4;
    for (const auto& reading : failed.readings) {
        if (reading.error.rfind("通信线程无法启动: ", 0) != 0 || reading.device_id != 1) return 5;
    }
    if (CountLogLines("lane tcp:1 通信线程无法启动") != 1) return 6;
    std::string error;
    if (engine.QueueWrite(10, 1, error) != 0 || error != "通信线程无法启动，命令未接收") return 7;

    engine.Configure(devices, tags);
    hmi::IoResults results;
    const bool served = DrainUntil(engine, results, [](const hmi::IoResults& r) {
        return !r.readings.empty() && r.readings.back().error.empty();
    });
    if (!served) return 8;
    if (engine.QueueWrite(10, 1, error) == 0) return 9;
    return 0;
}

TEST(IoEngineMends, LaneThreadThatCannotStartIsShownAndRetried) {
    // In a process started afresh: a forked one inherits the thread stacks the tests before it
    // left cached, and the lane starts on one of them whatever the limit.
    const FreshProcessDeathTests fresh_process;
    EXPECT_EXIT(_exit(ThreadStartFailureChild()), ::testing::ExitedWithCode(0), "") << "first failed check";
}

TEST(IoEngineMends, SerialLaneClosesItsSessionOutsideTheLaneLock) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    HmiDevice device = TestDevice(1, 1);
    HmiTag tag = TestTag(10, 1);
    engine.Configure({device}, {tag});
    ASSERT_TRUE(wire->WaitUntil([&] { return !wire->ops.empty(); }));
    {
        std::lock_guard lock(wire->mutex);
        wire->hold_destruction = true;
    }
    tag.scale = 2;
    engine.Configure({device}, {tag});
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->in_destruction; }));
    // The owner thread's calls take the lane lock: they must not wait for the port to close.
    EXPECT_EQ(engine.LaneStatuses().size(), 1u);
    engine.Drain();
    std::string error;
    EXPECT_NE(engine.QueueWrite(10, 1, error), 0u) << error;
    {
        std::lock_guard lock(wire->mutex);
        wire->destruction_let_go = true;
        wire->changed.notify_all();
    }
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->destroyed == 1; }));
    std::lock_guard lock(wire->mutex);
    EXPECT_FALSE(wire->destruction_timed_out);
}

TEST(IoEngineMends, LongPollPeriodsDoNotWrapTheDeadline) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    HmiDevice device = TestDevice(1);
    device.poll_ms = INT_MAX;
    engine.Configure({device}, {TestTag(10, 1)});
    ASSERT_TRUE(wire->WaitUntil([&] { return !wire->ops.empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(wire->Ops().size(), 1u);
}

}  // namespace
