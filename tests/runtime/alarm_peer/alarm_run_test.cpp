/*
 * Runs one coil alarm through the communication engine against a live Modbus server and compares
 * the events read back from the database with the expected order. A written coil value reaches the
 * server, returns as the tag's value and is judged by the alarm rule during the ticks, so every
 * step is followed by ticking until its effect shows. The server is destroyed and started again
 * halfway, and the run is stopped and restarted near the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/private_config_folder.h"
#include "history/alarm_history_store.h"
#include "runtime/alarm_frame.h"
#include "runtime/engine_test_host.h"
#include "runtime/history_binding.h"
#include "runtime/runtime_test_support.h"

namespace {

// Port 0 lets the system choose a free port, which the test reads back from the peer. The restart
// passes that number, because the device keeps its configured port.
std::vector<std::string> ServerArguments(int port) {
    return {"--transport", "tcp", "--framer", "socket", "--port", std::to_string(port)};
}

// The stored events, oldest first, once the store has written what was appended.
std::vector<hmi::AlarmEvent> StoredEvents(EngineFixture& runtime) {
    std::vector<hmi::AlarmEvent> events;
    // Appending does not wait for the write, so the query is repeated until it returns at least as
    // many rows as the session has events. After 100 tries, at least two seconds, the list comes
    // back empty and the caller's comparison fails.
    for (int attempt = 0; attempt < 100; ++attempt) {
        hmi::AlarmHistoryQuery everything;
        const hmi::AlarmHistoryPage page = runtime.host.alarm_history->Query(everything).get();
        if (!page.error.empty()) {
            ADD_FAILURE() << page.error;
            return events;
        }
        if (page.rows.size() >= runtime.state.alarm_runtime.events.size()) {
            // The query returns the newest row first, hence the reverse walk.
            for (auto row = page.rows.rbegin(); row != page.rows.rend(); ++row) events.push_back(row->event);
            return events;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return events;
}

std::vector<int> Kinds(const std::vector<hmi::AlarmEvent>& events) {
    std::vector<int> kinds;
    for (const hmi::AlarmEvent& event : events) kinds.push_back(event.kind);
    return kinds;
}

using AlarmRun = PrivateConfigFolder;

// A coil alarm against a real Modbus server, stored in the project's real alarm database:
// raise, recover, lose the server (whose offline binding asks for the stop), get it back,
// acknowledge.
TEST_F(AlarmRun, CoilAlarmLifecycleIsStoredInOrder) {
    auto server = std::make_unique<PymodbusPeer>(ServerArguments(0));
    ASSERT_TRUE(server->ready);
    const int port = server->port;
    EngineFixture runtime;
    hmi::BindAlarmHistory(runtime.state, runtime.host, root_ / "line3.rdhmi");
    runtime.model.devices.push_back(TcpDevice(1, port));
    ApproveFieldWrites(runtime.model.devices[0]);
    runtime.model.devices[0].on_offline.action = 8;
    HmiTag coil = PeerTag(1, 1, "0X2", kHmiValueBool);
    coil.function = 1;
    runtime.model.tags = {coil};
    HmiAlarmRule rule;
    rule.id = 5;
    rule.tag_id = 1;
    rule.content = "急停回路断开";
    runtime.model.alarms = {rule};

    runtime.SetRunning(true);
    // The first valid reading is 0, so the alarm is clear before the test writes, and the later
    // raise can only come from the written 1.
    ASSERT_TRUE(TickUntil(runtime, [&] { return runtime.model.tags[0].valid; }));
    EXPECT_EQ(runtime.model.tags[0].value, 0);
    // A true result does not yet mean that the alarm is raised; that takes further ticks, in which
    // the new value is read and judged.
    ASSERT_TRUE(hmi::WriteTagValue(runtime.model, runtime.state, runtime.host, 1, 1, false));
    ASSERT_TRUE(TickUntil(runtime, [&] { return runtime.model.alarms[0].active; }))
        << runtime.model.tags[0].value << " " << runtime.model.tags[0].status << " "
        << runtime.state.alarm_runtime.events.size();
    EXPECT_EQ(CountLogLines("[WARN] [HMI-Alarm] rule=5 发生 address=0X2 急停回路断开"), 1u);
    ASSERT_TRUE(hmi::WriteTagValue(runtime.model, runtime.state, runtime.host, 1, 0, false));
    ASSERT_TRUE(TickUntil(runtime, [&] { return !runtime.model.alarms[0].active; }));

    server.reset();
    // Still false because no tick has run since the server went away: the loss is noticed only
    // while ticking.
    EXPECT_FALSE(runtime.state.run_stop_requested);
    ASSERT_TRUE(TickUntil(runtime, [&] { return !runtime.model.devices[0].online; }));
    EXPECT_TRUE(runtime.state.run_stop_requested) << "the offline binding asks for the stop";
    // The binding stops the whole run, communication first, and is told so in the trace and log.
    EXPECT_EQ(runtime.state.action_trace.back().text, "通信和视觉流程停止请求已提交");
    EXPECT_EQ(runtime.state.action_trace.back().source, "设备 #1 离线");
    EXPECT_EQ(CountLogLines("[INFO] [HMI-Runtime] 通信和视觉流程停止请求已提交 widget=0"), 1u);
    // The stop is only a request here. Nothing calls SetRunning(false), so the run goes on through
    // these ticks and the tag becomes valid again once the server is back.
    for (int i = 0; i < 10; ++i) runtime.RuntimeTick();
    server = std::make_unique<PymodbusPeer>(ServerArguments(port));
    ASSERT_TRUE(server->ready) << "port " << port << " was taken meanwhile";
    ASSERT_TRUE(TickUntil(runtime, [&] { return runtime.model.tags[0].valid; }));
    ASSERT_TRUE(hmi::WriteTagValue(runtime.model, runtime.state, runtime.host, 1, 1, false));
    ASSERT_TRUE(TickUntil(runtime, [&] { return runtime.model.alarms[0].active; }));
    EXPECT_TRUE(hmi::AcknowledgeAlarm(runtime.model, runtime.state, 5));
    // The raise is already acknowledged, so the second call must report false and store no further
    // event.
    EXPECT_FALSE(hmi::AcknowledgeAlarm(runtime.model, runtime.state, 5));
    // Stopping and starting again while the alarm is raised.
    runtime.SetRunning(false);
    runtime.SetRunning(true);
    ASSERT_TRUE(TickUntil(runtime, [&] { return runtime.model.tags[0].valid; }));
    runtime.SetRunning(false);

    const std::vector<hmi::AlarmEvent> stored = StoredEvents(runtime);
    // In order: raised by the first 1, recovered by the 0, data lost with the server, data
    // restored, raised by the second 1, acknowledged. The stop and restart afterwards add nothing,
    // although the alarm is still raised.
    EXPECT_EQ(Kinds(stored), (std::vector<int>{0, 1, 3, 4, 0, 2}))
        << "the start records nothing; losing the server while communicating does";
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Sequence numbers start at 1 without gaps, so a lost, doubled or reordered event shows
        // here even if the kinds happen to match.
        EXPECT_EQ(stored[i].seq, i + 1);
        EXPECT_EQ(stored[i].rule, 5);
        EXPECT_EQ(stored[i].address, "0X2");
        EXPECT_EQ(stored[i].content, "急停回路断开");
    }
    // Counts the two raises; the acknowledgement and the restart leave it alone.
    EXPECT_EQ(runtime.model.alarms[0].count, 2);
    EXPECT_EQ(CountLogLines("[INFO] [HMI-Alarm] rule=5 确认 address=0X2 急停回路断开"), 1u);
}

}  // namespace
