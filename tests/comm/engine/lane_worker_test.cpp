#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "comm/engine/engine_test_support.h"
#include "comm/engine/fake_session.h"
#include "comm/io_engine.h"
#include "comm/support/manual_lane_clock.h"

namespace {

std::vector<std::string> OpsAfter(const std::vector<std::string>& ops, const std::string& first) {
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i] == first) return {ops.begin() + static_cast<long>(i) + 1, ops.end()};
    }
    return {};
}

// How often this process's thread called `name` has gone to sleep and been woken: its voluntary
// context switches; -1 when no thread has that name.
long ThreadWakeups(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

TEST(LaneWorker, DueDevicesAreReadInTurnOneTagEach) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    engine.Configure({TestDevice(1, 1), TestDevice(2, 1)},
                     {TestTag(10, 1), TestTag(11, 1), TestTag(20, 2), TestTag(21, 2)});
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->ops.size() >= 4; }));
    const auto ops = wire->Ops();
    EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 4),
              (std::vector<std::string>{"R10", "R20", "R11", "R21"}));
}

// Between two passes a lane sleeps until its device falls due; waking every few milliseconds
// instead costs a thousand lanes at the caps whole cores.
TEST(LaneWorker, AnIdleLaneSleepsUntilItsDeviceFallsDue) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    HmiDevice device = TestDevice(1);
    device.poll_ms = 1500;
    engine.Configure({device}, {TestTag(10, 1)});
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->ops.size() >= 1; }));
    const long before = ThreadWakeups("io lane");
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_LE(ThreadWakeups("io lane") - before, 3) << "the idle lane woke without work";
    EXPECT_EQ(wire->Ops().size(), 1u) << "read again before it fell due";
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->ops.size() >= 2; })) << "the device was not read again when due";
}

// Ten queued writes each get their read-back at once, and a device due on the same line still
// reads after every four writes: the read-backs do not count as its turn.
TEST(LaneWorker, TenWritesLetADueDeviceReadAfterEveryFour) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    std::vector<HmiTag> tags = {TestTag(10, 1)};
    for (int id = 20; id < 40; ++id) tags.push_back(TestTag(id, 2));
    wire->CloseGate(20);
    engine.Configure({TestDevice(1, 1), TestDevice(2, 1)}, tags);
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->at_gate; }));
    std::string error;
    for (int i = 1; i <= 10; ++i) EXPECT_NE(engine.QueueWrite(10, i, error), 0u) << error;
    wire->OpenGate();
    ASSERT_TRUE(wire->WaitUntil([&] { return !OpsAfter(wire->ops, "W10=10").empty(); }));
    const auto ops = OpsAfter(wire->Ops(), "R20");
    int writes_since_due_read = 0;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].starts_with("W")) {
            ASSERT_LT(i + 1, ops.size());
            EXPECT_EQ(ops[i + 1], "R10") << "after " << ops[i];
            EXPECT_LT(writes_since_due_read++, 4) << "the due device waited behind " << ops[i];
        } else if (ops[i].starts_with("R2") || ops[i].starts_with("R3")) {
            writes_since_due_read = 0;
        }
    }
}

// A write held behind a read longer than max(time-out, 250 ms) is dropped unsent; a release
// never is. The lane runs on the test's clock, so each edge holds to the millisecond.
TEST(LaneWorker, QueueAgeLimitSparesReleases) {
    struct Case {
        int timeout_ms;
        bool momentary;
        int held_ms;
        const char* error;
    };
    const char* const kAged = "命令排队超时，已取消，未补执行";
    const Case cases[] = {{200, false, 250, ""},
                          {200, false, 251, kAged},
                          {500, false, 500, ""},
                          {500, false, 501, kAged},
                          {200, true, 400, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.timeout_ms) + " ms time-out, held " + std::to_string(c.held_ms) + " ms");
        auto wire = std::make_shared<FakeWire>();
        auto clock = std::make_shared<ManualLaneClock>();
        hmi::IoEngine engine(FakeFactory(wire), {}, clock);
        HmiDevice device = TestDevice(1);
        device.timeout_ms = c.timeout_ms;
        device.poll_ms = 10000;
        wire->CloseGate(10);
        engine.Configure({device}, {TestTag(10, 1)});
        ASSERT_TRUE(wire->WaitUntil([&] { return wire->at_gate; }));
        std::string error;
        const std::uint64_t id = engine.QueueWrite(10, 0, error, c.momentary);
        ASSERT_NE(id, 0u) << error;
        clock->MoveOn(c.held_ms);
        wire->OpenGate();
        ASSERT_TRUE(clock->Settle());
        const hmi::IoResults results = engine.Drain();
        ASSERT_NE(FindCompletion(results, id), nullptr);
        EXPECT_EQ(FindCompletion(results, id)->error, c.error);
        const auto ops = wire->Ops();
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "W10=0"), c.error[0] == '\0' ? 1 : 0);
    }
}

TEST(LaneWorker, HeldPressIsReleasedOnStopAndOnChangeOnly) {
    auto wire = std::make_shared<FakeWire>();
    std::mutex mutex;
    std::vector<hmi::WriteCompletion> released;
    hmi::IoEngine engine(FakeFactory(wire), [&](const hmi::WriteCompletion& completion) {
        std::lock_guard lock(mutex);
        released.push_back(completion);
    });
    HmiTag tag = TestTag(10, 1);
    engine.Configure({TestDevice(1)}, {tag, TestTag(11, 1)});
    std::string error;
    ASSERT_NE(engine.QueueWrite(10, 1, error, true), 0u);
    const std::uint64_t release = engine.QueueWrite(10, 0, error, true);
    hmi::IoResults results;
    ASSERT_TRUE(DrainUntil(engine, results, [&](const hmi::IoResults& r) { return FindCompletion(r, release); }));
    engine.Stop();
    EXPECT_TRUE(released.empty());

    // Pressed, then the tag's settings change: the lane lets go before serving the new ones.
    engine.Configure({TestDevice(1)}, {tag, TestTag(11, 1)});
    const std::uint64_t press = engine.QueueWrite(10, 1, error, true);
    ASSERT_TRUE(DrainUntil(engine, results, [&](const hmi::IoResults& r) { return FindCompletion(r, press); }));
    // The settings change while a read is under way; the release comes right after that read,
    // before anything is read under the new settings. (The release of the first press wrote
    // "W10=0" already, so only what follows the held read counts.)
    wire->CloseGate(11);
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->at_gate; }));
    tag.scale = 2;
    engine.Configure({TestDevice(1)}, {tag, TestTag(11, 1)});
    const std::size_t before = wire->Ops().size();
    wire->OpenGate();
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->ops.size() >= before + 2; }));
    const auto ops = wire->Ops();
    EXPECT_EQ(
        std::vector<std::string>(ops.begin() + static_cast<long>(before), ops.begin() + static_cast<long>(before) + 2),
        (std::vector<std::string>{"R11", "W10=0"}));
    EXPECT_EQ(std::count(ops.begin() + static_cast<long>(before), ops.end(), "W10=0"), 1);
    const auto reported = [&] {
        std::lock_guard lock(mutex);
        return !released.empty();
    };
    for (int i = 0; i < 5000 && !reported(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(released[0].command_id, 0u);
        EXPECT_EQ(released[0].tag_id, 10);
        EXPECT_EQ(released[0].device_id, 1);
        EXPECT_EQ(released[0].error, "");
    }

    // Pressed and stopped: Stop returns once 0 is written and reported.
    ASSERT_NE(engine.QueueWrite(11, 1, error, true), 0u);
    ASSERT_TRUE(wire->WaitUntil([&] { return std::count(wire->ops.begin(), wire->ops.end(), "W11=1") == 1; }));
    engine.Stop();
    EXPECT_EQ(wire->Ops().back(), "W11=0");
    std::lock_guard lock(mutex);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[1].tag_id, 11);
    EXPECT_EQ(released[1].command_id, 0u);
}

TEST(LaneWorker, ReleaseFailureIsReported) {
    auto wire = std::make_shared<FakeWire>();
    std::vector<hmi::WriteCompletion> released;
    hmi::IoEngine engine(FakeFactory(wire), [&](const hmi::WriteCompletion& c) { released.push_back(c); });
    engine.Configure({TestDevice(1)}, {TestTag(10, 1)});
    std::string error;
    ASSERT_NE(engine.QueueWrite(10, 1, error, true), 0u);
    ASSERT_TRUE(wire->WaitUntil([&] { return std::count(wire->ops.begin(), wire->ops.end(), "W10=1") == 1; }));
    {
        std::lock_guard lock(wire->mutex);
        wire->factory_throws = "串口忙，等待其它通信请求超时";
    }
    engine.Stop();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].error, "通信异常: 串口忙，等待其它通信请求超时");
}

// A release that fails while the link is down is written again after each error pause, until
// one is confirmed, and its completion keeps the release's id; an ordinary write that
// failed is never sent again, and a confirmed release leaves nothing for the stop to write.
TEST(LaneWorker, AFailedReleaseIsWrittenAgainUntilConfirmed) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    engine.Configure({TestDevice(1)}, {TestTag(10, 1), TestTag(11, 1)});
    std::string error;
    ASSERT_NE(engine.QueueWrite(10, 1, error, true), 0u);
    ASSERT_TRUE(wire->WaitUntil([&] { return std::count(wire->ops.begin(), wire->ops.end(), "W10=1") == 1; }));
    {
        std::lock_guard lock(wire->mutex);
        wire->link_down = "Connection refused";
    }
    const std::uint64_t release = engine.QueueWrite(10, 0, error, true);
    const std::uint64_t command = engine.QueueWrite(11, 5, error);
    hmi::IoResults results;
    ASSERT_TRUE(DrainUntil(engine, results, [&](const hmi::IoResults& r) {
        const hmi::WriteCompletion* failed = FindCompletion(r, release);
        return failed != nullptr && !failed->error.empty() && FindCompletion(r, command) != nullptr;
    }));
    ASSERT_TRUE(wire->WaitUntil([&] { return std::count(wire->ops.begin(), wire->ops.end(), "W10=0!") >= 2; }))
        << "tried again while the link is down";
    {
        std::lock_guard lock(wire->mutex);
        wire->link_down.clear();
    }
    results = {};
    ASSERT_TRUE(DrainUntil(engine, results, [&](const hmi::IoResults& r) {
        for (const hmi::WriteCompletion& c : r.completions)
            if (c.command_id == release && c.error.empty()) return true;
        return false;
    }));
    // Once confirmed, the release is not written again.
    const std::size_t confirmed_at = wire->Ops().size();
    ASSERT_TRUE(wire->WaitUntil(
        [&] { return std::count(wire->ops.begin() + static_cast<long>(confirmed_at), wire->ops.end(), "R10") >= 2; }));
    const auto ops = wire->Ops();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "W10=0"), 1);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "W11=5"), 0) << "an operator command is never sent again";
    for (const hmi::WriteCompletion& c : engine.Stop()) EXPECT_NE(c.command_id, 0u) << "nothing left held";
}

// A lane whose settings change writes the releases the old settings still owe with their
// presses. Until it has told how that went, every drain still lists them owed, whether the lane
// serves on with new settings or was retired by the change: the owner never gives one up that
// the lane then confirms.
TEST(LaneWorker, AnOwedReleaseStaysOwedUntilTheLaneToldItsOwnRelease) {
    for (const bool retired : {false, true}) {
        SCOPED_TRACE(retired ? "lane retired" : "lane reconfigured");
        auto wire = std::make_shared<FakeWire>();
        hmi::IoEngine engine(FakeFactory(wire), {});
        HmiDevice device = TestDevice(1);
        engine.Configure({device}, {TestTag(10, 1)});
        std::string error;
        ASSERT_NE(engine.QueueWrite(10, 1, error, true), 0u);
        ASSERT_TRUE(wire->WaitUntil([&] { return std::count(wire->ops.begin(), wire->ops.end(), "W10=1") == 1; }));
        {
            std::lock_guard lock(wire->mutex);
            wire->refuse_writes = "Returned Modbus-exception with code 0x2";
        }
        const std::uint64_t release = engine.QueueWrite(10, 0, error, true);
        hmi::IoResults results;
        ASSERT_TRUE(DrainUntil(engine, results, [&](const hmi::IoResults& r) { return FindCompletion(r, release); }));
        {
            // The old session's closing is held: the lane has taken the old presses and not
            // yet written their releases.
            std::lock_guard lock(wire->mutex);
            wire->hold_destruction = true;
        }
        // Lanes are keyed by device: one whose device is gone is retired.
        if (retired)
            engine.Configure({}, {});
        else {
            device.poll_ms += 1;
            engine.Configure({device}, {TestTag(10, 1)});
        }
        ASSERT_TRUE(wire->WaitUntil([&] { return wire->in_destruction; }));
        {
            std::lock_guard lock(wire->mutex);
            wire->refuse_writes.clear();
        }
        results = engine.Drain();
        EXPECT_NE(std::find(results.owed_releases.begin(), results.owed_releases.end(), release),
                  results.owed_releases.end())
            << "owed while the lane has not written it";
        {
            std::lock_guard lock(wire->mutex);
            wire->destruction_let_go = true;
            wire->changed.notify_all();
        }
        bool told = false;
        for (int i = 0; i < 200 && !told; ++i) {
            results = engine.Drain();
            for (const hmi::WriteCompletion& c : results.completions)
                told |= c.command_id == 0 && c.tag_id == 10 && c.error.empty();
            const bool owed = std::find(results.owed_releases.begin(), results.owed_releases.end(), release) !=
                              results.owed_releases.end();
            EXPECT_FALSE(told && owed) << "settled and owed at once";
            EXPECT_TRUE(told || owed) << "given up before the lane told its release";
            if (!told) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(told);
        results = engine.Drain();
        EXPECT_TRUE(std::none_of(results.completions.begin(), results.completions.end(),
                                 [](const hmi::WriteCompletion& c) { return c.command_id == 0; }))
            << "a release is told once";
        engine.Stop();
    }
}

// A retired lane that has ended is dropped by the next Configure, which keeps the releases it
// wrote on its own for the next drain.
TEST(LaneWorker, TheReleasesOfARetiredLaneThatEndedOutliveItForTheNextDrain) {
    auto wire = std::make_shared<FakeWire>();
    std::atomic<bool> released{false};
    hmi::IoEngine engine(FakeFactory(wire), [&](const hmi::WriteCompletion& c) { released = c.command_id == 0; });
    engine.Configure({TestDevice(1)}, {TestTag(10, 1)});
    std::string error;
    ASSERT_NE(engine.QueueWrite(10, 1, error, true), 0u);
    ASSERT_TRUE(wire->WaitUntil([&] { return std::count(wire->ops.begin(), wire->ops.end(), "W10=1") == 1; }));
    engine.Drain();
    // The device is gone: its lane is retired and lets go as it ends.
    engine.Configure({}, {});
    for (int i = 0; i < 5000 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(released);
    // Configured again while the old lane ends, with nothing drained meanwhile.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        engine.Configure({}, {});
    }
    const hmi::IoResults results = engine.Drain();
    const auto release = std::find_if(results.completions.begin(), results.completions.end(),
                                      [](const hmi::WriteCompletion& c) { return c.command_id == 0; });
    ASSERT_NE(release, results.completions.end());
    EXPECT_EQ(release->tag_id, 10);
    EXPECT_EQ(release->error, "");
    EXPECT_TRUE(results.owed_releases.empty());
    engine.Stop();
}

// Stop hands back what the stopping lanes wrote on their own: each held output's release with
// its outcome, command id 0.
TEST(LaneWorker, StopReturnsTheOutcomeOfEachReleaseItWrote) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    engine.Configure({TestDevice(1)}, {TestTag(10, 1), TestTag(11, 1)});
    std::string error;
    ASSERT_NE(engine.QueueWrite(10, 1, error, true), 0u);
    ASSERT_NE(engine.QueueWrite(11, 1, error, true), 0u);
    ASSERT_TRUE(wire->WaitUntil([&] { return std::count(wire->ops.begin(), wire->ops.end(), "W11=1") == 1; }));
    {
        std::lock_guard lock(wire->mutex);
        wire->link_down = "Connection refused";
    }
    std::vector<hmi::WriteCompletion> released;
    for (hmi::WriteCompletion& c : engine.Stop())
        if (c.command_id == 0) released.push_back(std::move(c));
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].tag_id, 10);
    EXPECT_EQ(released[1].tag_id, 11);
    for (const hmi::WriteCompletion& c : released) EXPECT_EQ(c.error, "Connection refused");

    {
        std::lock_guard lock(wire->mutex);
        wire->link_down.clear();
    }
    engine.Configure({TestDevice(1)}, {TestTag(10, 1)});
    ASSERT_NE(engine.QueueWrite(10, 1, error, true), 0u);
    ASSERT_TRUE(wire->WaitUntil([&] { return std::count(wire->ops.begin(), wire->ops.end(), "W10=1") == 2; }));
    released = engine.Stop();
    ASSERT_FALSE(released.empty());
    EXPECT_EQ(released.back().tag_id, 10);
    EXPECT_EQ(released.back().command_id, 0u);
    EXPECT_EQ(released.back().error, "");
}

TEST(LaneWorker, FailuresMarkTheWholeDeviceAndRenewTheSession) {
    auto wire = std::make_shared<FakeWire>();
    wire->factory_throws = "串口忙，等待其它通信请求超时";
    hmi::IoEngine engine(FakeFactory(wire), {});
    engine.Configure({TestDevice(1)}, {TestTag(10, 1), TestTag(11, 1)});
    hmi::IoResults results;
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return r.readings.size() >= 2; }));
    for (const auto& reading : results.readings) {
        EXPECT_EQ(reading.error, "通信异常: 串口忙，等待其它通信请求超时");
    }
    EXPECT_EQ(results.readings[0].tag_id, 10);
    EXPECT_EQ(results.readings[1].tag_id, 11);
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->created >= 2; }));  // tried again after the pause

    {
        std::lock_guard lock(wire->mutex);
        wire->factory_throws.clear();
        wire->read_answer = [](const HmiTag& tag) -> hmi::IoReply {
            if (tag.id == 11) return {std::numeric_limits<double>::quiet_NaN(), {}, {}};
            return {1.0, {}, {}};
        };
    }
    // A non-finite value is a failure of the device: both tags carry it.
    results = {};
    const auto both_marked = [](const hmi::IoResults& r) {
        int marked = 0;
        for (const auto& reading : r.readings) {
            if (reading.error == "设备返回非有限数值") marked |= reading.tag_id == 10 ? 1 : 2;
        }
        return marked == 3;
    };
    EXPECT_TRUE(DrainUntil(engine, results, both_marked));
    EXPECT_TRUE(wire->WaitUntil([&] { return wire->destroyed >= 1; }));
}

// After a write the tag is read back first, wherever it stands in the device's list, and the
// pass goes on where it was: a write to the last of 256 tags is read back one transaction later.
TEST(LaneWorker, AWrittenTagIsReadBackFirstAndThePassGoesOn) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    HmiDevice device = TestDevice(1);
    device.poll_ms = 10000;
    std::vector<HmiTag> tags;
    for (int id = 1; id <= 256; ++id) tags.push_back(TestTag(id, 1));
    wire->CloseGate(3);
    engine.Configure({device}, tags);
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->at_gate; }));
    std::string error;
    const std::uint64_t id = engine.QueueWrite(256, 4, error);
    ASSERT_NE(id, 0u) << error;
    hmi::IoResults results = engine.Drain();
    for (const auto& reading : results.readings) EXPECT_NE(reading.tag_id, 256) << "a reading older than the write";
    wire->OpenGate();
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->ops.size() >= 8; }));
    const auto after = OpsAfter(wire->Ops(), "W256=4");
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 3),
              (std::vector<std::string>{"R256", "R4", "R5"}));

    // Between passes only the written tag is read; the rest waits for the next pass.
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->ops.size() >= 256 + 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::size_t at_rest = wire->Ops().size();
    ASSERT_NE(engine.QueueWrite(3, 5, error), 0u) << error;
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->ops.size() >= at_rest + 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(OpsAfter(wire->Ops(), "W3=5"), (std::vector<std::string>{"R3"}));
}

// Each write is followed by the read-back of its tag before anything else the lane does: before
// the next queued write (to the first and the last tag alike) and before the due pass of another
// device on the same serial line.
TEST(LaneWorker, EachWriteIsReadBackNextWhateverElseIsWaiting) {
    struct Row {
        const char* name;
        std::vector<int> written;
    };
    const Row rows[] = {
        {"one write while the other device is due", {12}},
        {"writes to the first and the last tag queued in one pass", {10, 12, 10, 12}},
        {"the same tag written three times", {11, 11, 11}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto wire = std::make_shared<FakeWire>();
        hmi::IoEngine engine(FakeFactory(wire), {});
        HmiDevice first = TestDevice(1, 1);
        HmiDevice second = TestDevice(2, 1);
        second.poll_ms = 1;
        wire->CloseGate(20);
        engine.Configure({first, second}, {TestTag(10, 1), TestTag(11, 1), TestTag(12, 1), TestTag(20, 2),
                                           TestTag(21, 2), TestTag(22, 2)});
        ASSERT_TRUE(wire->WaitUntil([&] { return wire->at_gate; }));
        std::string error;
        for (std::size_t i = 0; i < row.written.size(); ++i)
            EXPECT_NE(engine.QueueWrite(row.written[i], static_cast<double>(i + 100), error), 0u) << error;
        wire->OpenGate();
        ASSERT_TRUE(wire->WaitUntil([&] { return wire->ops.size() >= 2 * row.written.size() + 8; }));
        for (std::size_t i = 0; i < row.written.size(); ++i) {
            const std::string write = "W" + std::to_string(row.written[i]) + "=" + std::to_string(i + 100);
            const auto after = OpsAfter(wire->Ops(), write);
            ASSERT_FALSE(after.empty()) << write;
            EXPECT_EQ(after.front(), "R" + std::to_string(row.written[i])) << "after " << write;
        }
    }
}

// A read-back taken between two passes is no part of the next: a device that answered it and
// then fell silent for a whole pass is told silent for that pass.
TEST(LaneWorker, AReadBackBetweenPassesDoesNotSpeakForTheNextPass) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    HmiDevice device = TestDevice(1);
    device.poll_ms = 400;
    engine.Configure({device}, {TestTag(1, 1), TestTag(2, 1)});
    hmi::IoResults results;
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return !r.passes.empty(); }));
    std::string error;
    ASSERT_NE(engine.QueueWrite(2, 7, error), 0u) << error;
    ASSERT_TRUE(wire->WaitUntil([&] { return !OpsAfter(wire->ops, "W2=7").empty(); }));
    {
        std::lock_guard lock(wire->mutex);
        wire->link_down = "连接超时";
    }
    results = {};
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return !r.passes.empty(); }));
    EXPECT_EQ(OpsAfter(wire->Ops(), "W2=7"), (std::vector<std::string>{"R2"})) << "the pass began with the read-back";
    EXPECT_EQ(results.passes[0].said, hmi::DeviceAnswer::kSilent);
    EXPECT_EQ(results.passes[0].error, "连接超时");
}

// Settings refused before sending, by the lane's check or by the session (a key that does not
// fit its certificate), fail the whole device at once, say so in its pass, and keep the error
// pause: with a poll time of 0 the lane looks again ten times a second, not at every tag.
TEST(LaneWorker, RefusedSettingsFailTheDeviceAndKeepTheErrorPause) {
    struct Row {
        const char* name;
        int poll_ms;
        const char* reason;
    };
    const Row rows[] = {
        {"refused by the lane's check", 0, "超时和轮询周期必须大于0 ms"},
        {"refused by the session", 20, "证书/私钥无效，无法建立加密配置"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto wire = std::make_shared<FakeWire>();
        wire->read_answer = [&](const HmiTag&) { return hmi::SettingsRefused(row.reason); };
        hmi::IoEngine engine(FakeFactory(wire), {});
        HmiDevice device = TestDevice(1);
        device.poll_ms = row.poll_ms;
        std::vector<HmiTag> tags;
        for (int id = 1; id <= 7; ++id) tags.push_back(TestTag(id, 1));
        engine.Configure({device}, tags);
        hmi::IoResults results;
        ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return !r.passes.empty(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const hmi::IoResults later = engine.Drain();
        EXPECT_LE(engine.LaneStatuses()[0].transactions, 7u) << "looked again without the error pause";
        EXPECT_GE(later.passes.size(), 3u);
        for (const auto& pass : later.passes) {
            EXPECT_EQ(pass.said, hmi::DeviceAnswer::kSettingsRefused);
            EXPECT_EQ(pass.error, row.reason);
        }
        ASSERT_EQ(later.readings.size(), tags.size()) << "every tag carries the reason";
        for (const auto& reading : later.readings) EXPECT_EQ(reading.error, row.reason);
    }
}

}  // namespace

namespace refused_sessions {

// How many refused attempts the readings show, each with the pause it was given.
std::vector<const hmi::TagReading*> Refusals(const hmi::IoResults& results) {
    std::vector<const hmi::TagReading*> refusals;
    for (const auto& reading : results.readings)
        if (reading.failure == hmi::IoFailure::kSessionRefused) refusals.push_back(&reading);
    return refusals;
}

// A device polled every 100 ms whose fake peer answers each read as `answer` says.
struct RefusingPeer {
    explicit RefusingPeer(std::function<hmi::IoReply(const HmiTag&)> answer) {
        wire->read_answer = std::move(answer);
        device.poll_ms = 100;
        engine.Configure({device}, {TestTag(10, 1)});
    }
    // Drains, often enough that no reading is replaced unseen, until `count` refused attempts
    // were read; gives them in order.
    std::vector<const hmi::TagReading*> Refused(std::size_t count) {
        results = {};
        const bool enough = DrainUntil(
            engine, results, [&](const hmi::IoResults& r) { return Refusals(r).size() >= count; }, 15000);
        EXPECT_TRUE(enough);
        std::vector<const hmi::TagReading*> refused = Refusals(results);
        refused.resize(count, nullptr);
        return refused;
    }

    std::shared_ptr<FakeWire> wire = std::make_shared<FakeWire>();
    HmiDevice device = TestDevice(1);
    hmi::IoEngine engine{FakeFactory(wire), {}};
    hmi::IoResults results;
};

// Every reading of `results` is a refused attempt, saying when the session is tried again.
void ExpectOnlyRefusals(const hmi::IoResults& results) {
    for (const auto& reading : results.readings) {
        EXPECT_EQ(reading.failure, hmi::IoFailure::kSessionRefused) << reading.error;
        EXPECT_NE(reading.error.find(" 秒后重试"), std::string::npos) << reading.error;
    }
}

// A device whose serial settings differ from the line's session is refused before anything is
// sent: that device alone fails as refused settings with the error pause, and the session the
// other device on the line uses is kept, not made again at each refusal.
TEST(LaneWorker, SerialSettingsTheLineRefusesFailOnlyTheirDevice) {
    const std::string reason = "同一串口的设备必须使用相同串口参数";
    auto wire = std::make_shared<FakeWire>();
    wire->compatible = [&](const HmiDevice& device) {
        return device.id == 2 ? hmi::SettingsRefused(reason) : hmi::IoReply{};
    };
    hmi::IoEngine engine(FakeFactory(wire), {});
    engine.Configure({TestDevice(1, 1), TestDevice(2, 1)},
                     {TestTag(10, 1), TestTag(11, 1), TestTag(20, 2), TestTag(21, 2), TestTag(22, 2)});
    std::this_thread::sleep_for(std::chrono::milliseconds(550));
    const hmi::IoResults results = engine.Drain();
    int refused_passes = 0;
    for (const hmi::DevicePass& pass : results.passes) {
        if (pass.device_id == 1) {
            EXPECT_EQ(pass.said, hmi::DeviceAnswer::kAnswered);
            continue;
        }
        ++refused_passes;
        EXPECT_EQ(pass.said, hmi::DeviceAnswer::kSettingsRefused);
        EXPECT_EQ(pass.error, reason);
    }
    EXPECT_GE(refused_passes, 3);
    EXPECT_LE(refused_passes, 7) << "looked again without the error pause";
    for (const hmi::TagReading& reading : results.readings) {
        if (reading.device_id != 2) continue;
        EXPECT_EQ(reading.error, reason);
    }
    std::lock_guard lock(wire->mutex);
    EXPECT_EQ(wire->created, 1) << "the line's session was made again for a refusal of settings";
}

// A session the peer refuses is tried again after a pause that doubles, said on the reading;
// a write meanwhile tries nothing and leaves that reading as it is, and a change of settings
// tries again at once.
TEST(LaneWorker, ARefusedSessionIsTriedAgainAfterAGrowingPause) {
    RefusingPeer peer([](const HmiTag&) { return hmi::SessionRefused("OPC UA登录被拒绝：用户名或密码错误"); });
    std::vector<hmi::TagReading> refusals;
    const std::vector<const hmi::TagReading*> first = peer.Refused(1);
    ASSERT_NE(first[0], nullptr);
    refusals.push_back(*first[0]);

    std::string error;
    const std::uint64_t id = peer.engine.QueueWrite(10, 5.0, error);
    ASSERT_NE(id, 0u) << error;
    hmi::IoResults results;
    ASSERT_TRUE(DrainUntil(peer.engine, results, [&](const hmi::IoResults& r) { return FindCompletion(r, id); }));
    EXPECT_EQ(FindCompletion(results, id)->failure, hmi::IoFailure::kNotSent);
    EXPECT_EQ(peer.wire->Ops().size(), 1u) << "the write tried the refused session again";
    ExpectOnlyRefusals(results);

    const std::vector<const hmi::TagReading*> later = peer.Refused(2);
    ASSERT_NE(later[1], nullptr);
    ExpectOnlyRefusals(peer.results);
    for (const hmi::TagReading* refusal : later) refusals.push_back(*refusal);
    const char* const pauses[] = {"（1 秒后重试", "（2 秒后重试", "（4 秒后重试"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(refusals[i].error.find("OPC UA登录被拒绝：用户名或密码错误"), 0u) << refusals[i].error;
        EXPECT_NE(refusals[i].error.find(pauses[i]), std::string::npos) << refusals[i].error;
    }
    EXPECT_GE(refusals[1].time - refusals[0].time, 1'000'000'000);
    EXPECT_GE(refusals[2].time - refusals[1].time, 2'000'000'000);
    EXPECT_EQ(peer.wire->Ops().size(), 3u) << "one attempt per pause";

    peer.device.timeout_ms = 800;
    peer.engine.Configure({peer.device}, {TestTag(10, 1)});
    const std::vector<const hmi::TagReading*> again = peer.Refused(1);
    ASSERT_NE(again[0], nullptr);
    EXPECT_NE(again[0]->error.find("（1 秒后重试"), std::string::npos) << again[0]->error;
}

// A session made again starts the pause from the first.
TEST(LaneWorker, ASessionMadeEndsThePause) {
    std::atomic<int> reads{0};
    RefusingPeer peer([&](const HmiTag& tag) {
        // Refused twice, then one good reading, then refused again.
        if (++reads == 3) return hmi::IoReply{static_cast<double>(tag.id), {}, {}};
        return hmi::SessionRefused("FINS握手被拒绝");
    });
    const std::vector<const hmi::TagReading*> refusals = peer.Refused(3);
    ASSERT_NE(refusals[2], nullptr);
    EXPECT_NE(refusals[1]->error.find("（2 秒后重试"), std::string::npos) << refusals[1]->error;
    EXPECT_NE(refusals[2]->error.find("（1 秒后重试"), std::string::npos) << refusals[2]->error;
}

}  // namespace refused_sessions

namespace kept_sessions {

// Whatever a device or a gateway answers over a working link keeps the session, and the pass
// goes on to the next tag; only a link in doubt makes it anew.
TEST(LaneWorker, AnAnswerOverAWorkingLinkKeepsTheSession) {
    using enum hmi::IoFailure;
    struct Case {
        hmi::IoFailure failure;
        bool kept;
    };
    const Case cases[] = {{kRefused, true},     {kTargetSilent, true}, {kNoRoute, true},        {kNotSent, true},
                          {kUnanswered, false}, {kLinkDown, false},    {kSessionRefused, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        auto wire = std::make_shared<FakeWire>();
        wire->read_answer = [&](const HmiTag& tag) {
            if (tag.id == 10) return hmi::IoReply{0.0, "失败", {}, c.failure};
            return hmi::IoReply{1.0, {}, {}};
        };
        hmi::IoEngine engine(FakeFactory(wire), {});
        engine.Configure({TestDevice(1)}, {TestTag(10, 1), TestTag(11, 1)});
        if (c.kept) {
            ASSERT_TRUE(wire->WaitUntil([&] { return std::count(wire->ops.begin(), wire->ops.end(), "R11") >= 2; }));
            std::lock_guard lock(wire->mutex);
            EXPECT_EQ(wire->created, 1);
        } else {
            ASSERT_TRUE(wire->WaitUntil([&] { return wire->created >= 2; }, 8000));
            std::lock_guard lock(wire->mutex);
            EXPECT_EQ(std::count(wire->ops.begin(), wire->ops.end(), "R11"), 0) << "the pass ends with the link";
        }
    }
}

}  // namespace kept_sessions
