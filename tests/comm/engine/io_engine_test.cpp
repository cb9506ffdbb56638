/*
 * Checks how an IoEngine splits devices into lanes, when a new configuration restarts a lane,
 * which writes it refuses, and what a drain hands back. A fake factory stands in for the real
 * connections, and its shared FakeWire logs operations as text such as "R10" or "W10=5" and counts
 * sessions made and destroyed. Lanes run on their own threads, so the tests wait on that log or on
 * lane statuses before asserting. A closed gate holds a lane inside a chosen tag's read, which
 * makes otherwise racy moments repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "comm/engine/engine_test_support.h"
#include "comm/engine/fake_session.h"
#include "comm/io_engine.h"

namespace {

// Serial devices are keyed by port, so those on one line share a lane; the other kinds are keyed
// by device id. The second TestDevice argument selects the kind: 0 gives tcp, 2 opcua, and 3 and 5
// go into the native key as they are.
TEST(LaneKey, OneLanePerConnection) {
    HmiDevice tcp = TestDevice(7, 0);
    EXPECT_EQ(hmi::LaneKey(tcp), "tcp:7");
    EXPECT_EQ(hmi::LaneKey(TestDevice(7, 2)), "opcua:7");
    EXPECT_EQ(hmi::LaneKey(TestDevice(7, 3)), "native:3:7");
    EXPECT_EQ(hmi::LaneKey(TestDevice(9, 5)), "native:5:9");
    HmiDevice rtu = TestDevice(1, 1);
    // Four spellings of one port must meet in a single key: blanks go, letters become upper case
    // and the device prefix is dropped.
    for (const char* port : {"com3", " COM3", "\\\\.\\COM3", "CO M3"}) {
        rtu.serial_port = port;
        EXPECT_EQ(hmi::LaneKey(rtu), "serial:COM3") << port;
    }
    // Digits are not normalised: COM03 stays apart from COM3. The path below loses its leading
    // blank but keeps its letter case.
    rtu.serial_port = "COM03";
    EXPECT_EQ(hmi::LaneKey(rtu), "serial:COM03");
    rtu.serial_port = " /dev/ttyUSB0";
    EXPECT_EQ(hmi::LaneKey(rtu), "serial:/dev/ttyUSB0");
}

TEST(IoEngineConfigure, LanesOnlyForEnabledDevicesWithDeviceTags) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    HmiDevice disabled = TestDevice(1);
    disabled.enabled = false;
    HmiTag internal = TestTag(11, 2);
    internal.source = 0;
    // Neither device earns a lane: device 1 has a tag but is disabled, and device 2 is enabled but
    // its only tag has source 0.
    engine.Configure({disabled, TestDevice(2)}, {TestTag(10, 1), internal});
    EXPECT_TRUE(engine.LaneStatuses().empty());
    const hmi::IoResults results = engine.Drain();
    EXPECT_TRUE(results.readings.empty());
    EXPECT_TRUE(results.completions.empty());

    HmiDevice rtu_a = TestDevice(3, 1);
    rtu_a.serial_port = "com3";
    HmiDevice rtu_b = TestDevice(4, 1);
    rtu_b.serial_port = " COM3";
    wire->CloseGate(30);
    engine.Configure({TestDevice(2), rtu_a, rtu_b}, {TestTag(20, 2), TestTag(30, 3), TestTag(40, 4)});
    const auto statuses = engine.LaneStatuses();
    // Three devices give two lanes, because "com3" and " COM3" are the same port. The serial lane
    // is listed first although device 2 leads the configured list.
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].key, "serial:COM3");
    EXPECT_EQ(statuses[0].devices, 2u);
    EXPECT_EQ(statuses[1].key, "tcp:2");
    wire->OpenGate();
}

// The factory is called once per session; a restarted lane makes its sessions anew, so the
// count tells whether Configure left a lane alone.
class ConfigureChanges : public ::testing::Test {
protected:
    void SetUp() override {
        device = TestDevice(1);
        tag = TestTag(10, 1);
        engine.Configure({device}, {tag});
        // Waiting for the first session and its first operation makes the starting value of
        // created_ true before a test changes anything.
        ASSERT_TRUE(wire->WaitUntil([&] { return wire->created == 1 && !wire->ops.empty(); }));
    }
    // Configures, lets the lane poll once more and reports whether it was restarted.
    bool Restarted() {
        engine.Configure({device}, {tag});
        // Counted after Configure returns. The first new operation may belong to a read already
        // under way, so two are awaited before the session count is trusted.
        const std::size_t seen = wire->Ops().size();
        EXPECT_TRUE(wire->WaitUntil([&] { return wire->ops.size() >= seen + 2; }));
        std::lock_guard lock(wire->mutex);
        const bool restarted = wire->created > created_;
        // The baseline moves on, so the next call reports only a restart caused by changes made
        // since this one.
        created_ = wire->created;
        return restarted;
    }

    // Must stay above the engine: the engine's initialiser uses it, and members are built in order
    // of declaration.
    std::shared_ptr<FakeWire> wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine{FakeFactory(wire), {}};
    HmiDevice device;
    HmiTag tag;
    int created_ = 1;
};

TEST_F(ConfigureChanges, NamesAndNotesKeepTheLaneSettingsRestartIt) {
    tag.name = "renamed";
    tag.group = "g";
    tag.comment = "c";
    tag.imported = true;
    tag.text_value = "x";
    tag.value = 42;
    device.name = "other";
    device.status_text = "在线";
    device.online = true;
    EXPECT_FALSE(Restarted());

    // From here one setting changes at a time on top of the earlier ones, so each restart is owed
    // to the field just set.
    tag.scale = 0.5;
    EXPECT_TRUE(Restarted());
    tag.on_change.action = 2;
    EXPECT_TRUE(Restarted());
    tag.address = "40002";
    EXPECT_TRUE(Restarted());
    device.poll_ms = 40;
    EXPECT_TRUE(Restarted());
    device.field_validation_record = "accepted on site";
    EXPECT_TRUE(Restarted());
}

TEST_F(ConfigureChanges, TimeoutsCountAsClampedToTheirRange) {
    device.timeout_ms = 10;
    EXPECT_TRUE(Restarted());  // 500 -> 20
    device.timeout_ms = 15;
    EXPECT_FALSE(Restarted());
    // 6000 and 7000 clamp to the same upper bound, just as 10 and 15 both become 20, so only the
    // first step of each pair restarts the lane.
    device.timeout_ms = 6000;
    EXPECT_TRUE(Restarted());
    device.timeout_ms = 7000;
    EXPECT_FALSE(Restarted());
}

TEST_F(ConfigureChanges, ChangeCancelsUndrainedWrites) {
    std::string error;
    const std::uint64_t id = engine.QueueWrite(10, 5, error);
    ASSERT_EQ(id, 1u) << error;
    // The lane records the completion before its next step, which reads the tag again.
    ASSERT_TRUE(wire->WaitUntil([&] {
        bool written = false;
        for (const auto& op : wire->ops) {
            // Polls of tag 10 before the write are in the log too; only a read that follows the
            // write counts.
            if (op == "W10=5") written = true;
            if (written && op == "R10") return true;
        }
        return false;
    }));
    // The write has reached the wire but its completion is still undrained. The change replaces
    // that outcome with the cancellation error under the same id and leaves nothing pending.
    tag.scale = 2;
    engine.Configure({device}, {tag});
    const hmi::IoResults results = engine.Drain();
    ASSERT_EQ(results.completions.size(), 1u);
    EXPECT_EQ(results.completions[0].command_id, id);
    EXPECT_EQ(results.completions[0].tag_id, 10);
    EXPECT_EQ(results.completions[0].error, "配置已变更，旧命令已取消或其结果已失效");
    EXPECT_EQ(engine.LaneStatuses()[0].pending_commands, 0u);
}

TEST(IoEngineQueueWrite, RefusalsUseNoId) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    HmiTag text_tag = TestTag(12, 1, true, 6);
    engine.Configure({TestDevice(1)}, {TestTag(10, 1), TestTag(11, 1, false), text_tag});
    const std::string text_4096(4096, 'a');
    const std::string text_4097(4097, 'a');
    struct Case {
        int tag;
        double value;
        bool momentary;
        const std::string* text;
        const char* error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The second row pairs NaN with acceptable text and is still refused, so the number is checked
    // for text tags too. The last row shows that text cannot be written as momentary, whatever its
    // length.
    const Case cases[] = {
        {10, nan, false, nullptr, "输入不是有效数值"},
        {12, nan, false, &text_4096, "输入不是有效数值"},
        {10, std::numeric_limits<double>::infinity(), false, nullptr, "输入不是有效数值"},
        {99, 1, false, nullptr, "设备未启用或地址未配置"},
        {11, 1, false, nullptr, "变量只读"},
        {10, 1, false, &text_4096, "写入类型不一致或字符串超过4096字节"},
        {12, 1, false, nullptr, "写入类型不一致或字符串超过4096字节"},
        {12, 0, false, &text_4097, "写入类型不一致或字符串超过4096字节"},
        {12, 0, true, &text_4096, "写入类型不一致或字符串超过4096字节"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(engine.QueueWrite(c.tag, c.value, error, c.momentary, c.text), 0u) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // A text of exactly 4096 bytes is accepted, and success clears the old error. The id is 1
    // after nine refusals, so none of them used one up.
    std::string error = "stale";
    EXPECT_EQ(engine.QueueWrite(12, 0, error, false, &text_4096), 1u);
    EXPECT_EQ(error, "");
    EXPECT_EQ(engine.QueueWrite(10, 3, error), 2u);
}

TEST(IoEngineQueueWrite, PendingLimitKeepsRoomForReleases) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    engine.Configure({TestDevice(1)}, {TestTag(10, 1)});
    std::string error;
    // Nothing is drained while the queue fills, so writes the lane has already finished still
    // count towards the limit. Ordinary writes stop at 64; momentary writes of 0 go on to 128.
    for (int i = 0; i < 64; ++i) ASSERT_NE(engine.QueueWrite(10, 1, error), 0u) << i << error;
    EXPECT_EQ(engine.QueueWrite(10, 1, error), 0u);
    EXPECT_EQ(error, "通信写入队列已满，命令未接收");
    for (int i = 64; i < 128; ++i) ASSERT_NE(engine.QueueWrite(10, 0, error, true), 0u) << i << error;
    EXPECT_EQ(engine.QueueWrite(10, 0, error, true), 0u);
    EXPECT_EQ(error, "通信写入队列已满，命令未接收");

    hmi::IoResults results;
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return r.completions.size() == 128; }));
    for (std::size_t i = 0; i < results.completions.size(); ++i) {
        EXPECT_EQ(results.completions[i].command_id, i + 1);
        EXPECT_EQ(results.completions[i].error, "");
    }
    // Draining made room again, and the two refusals left no gap after id 128.
    EXPECT_EQ(engine.QueueWrite(10, 1, error), 129u);
}

TEST(IoEngineDrain, NewestReadingPerTagInTagOrderAndStatuses) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    engine.Configure({TestDevice(1)}, {TestTag(30, 1), TestTag(10, 1), TestTag(20, 1)});
    // Nine transactions over three tags mean repeated reads, yet the drain must return one reading
    // per tag, sorted by id rather than in the configured order 30, 10, 20.
    for (int i = 0; i < 5000 && engine.LaneStatuses()[0].transactions < 9; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const hmi::IoResults results = engine.Drain();
    ASSERT_EQ(results.readings.size(), 3u);
    EXPECT_EQ(results.readings[0].tag_id, 10);
    EXPECT_EQ(results.readings[1].tag_id, 20);
    EXPECT_EQ(results.readings[2].tag_id, 30);
    EXPECT_EQ(results.readings[2].value, 30.0);
    EXPECT_EQ(results.readings[2].device_id, 1);
    EXPECT_GT(results.readings[2].time, 0);
    const auto statuses = engine.LaneStatuses();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_GE(statuses[0].transactions, 9u);
    EXPECT_EQ(statuses[0].errors, 0u);
    EXPECT_GE(statuses[0].max_ms, statuses[0].mean_ms);
}

// Equal revisions stand for equal lists, so an in-place change under them goes unseen; a moved
// revision or a stopped engine configures again.
TEST(IoEngineConfigure, UnchangedRevisionsReturnAtOnce) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    const std::vector<HmiDevice> devices{TestDevice(1)};
    std::vector<HmiTag> tags{TestTag(10, 1)};
    engine.Configure(devices, tags, {1, 1});
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->created == 1 && !wire->ops.empty(); }));

    // A new address would restart the lane if the lists were compared; the equal revisions keep it
    // from being noticed.
    tags[0].address = "40002";
    engine.Configure(devices, tags, {1, 1});
    const std::size_t seen = wire->Ops().size();
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->ops.size() >= seen + 2; }));
    {
        std::lock_guard lock(wire->mutex);
        EXPECT_EQ(wire->created, 1) << "the lane was left alone";
    }

    engine.Configure(devices, tags, {1, 2});
    EXPECT_TRUE(wire->WaitUntil([&] { return wire->created == 2; }));

    engine.Stop();
    engine.Configure(devices, tags, {1, 2});
    EXPECT_EQ(engine.LaneStatuses().size(), 1u);
    EXPECT_TRUE(wire->WaitUntil([&] { return wire->created == 3; }));
}

TEST(IoEngineConfigure, ReenabledDeviceWaitsForItsOldThread) {
    auto wire = std::make_shared<FakeWire>();
    hmi::IoEngine engine(FakeFactory(wire), {});
    HmiDevice device = TestDevice(1);
    wire->CloseGate(10);
    engine.Configure({device}, {TestTag(10, 1)});
    // The old thread is now stuck inside a read, so disabling the device cannot end it at once.
    // Enabling it again must not put a second thread on the same connection, so until then there
    // is no lane and writes are refused.
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->at_gate; }));
    device.enabled = false;
    engine.Configure({device}, {TestTag(10, 1)});
    device.enabled = true;
    engine.Configure({device}, {TestTag(10, 1)});
    EXPECT_TRUE(engine.LaneStatuses().empty());
    std::string error;
    EXPECT_EQ(engine.QueueWrite(10, 1, error), 0u);
    EXPECT_EQ(error, "设备未启用或地址未配置");

    wire->OpenGate();
    ASSERT_TRUE(wire->WaitUntil([&] { return wire->destroyed == 1; }));
    // Unchanged revisions still start the lane once the old thread is gone.
    const std::vector<HmiDevice> devices{device};
    const std::vector<HmiTag> tags{TestTag(10, 1)};
    // The session is destroyed before its thread has fully ended, so the first calls may still
    // find the old lane. Up to 500 rounds of 2 ms allow about a second.
    for (int i = 0; i < 500 && engine.LaneStatuses().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        engine.Configure(devices, tags, {5, 5});
    }
    EXPECT_EQ(engine.LaneStatuses().size(), 1u);
}

}  // namespace
