/*
 * Runs tag publication from a runtime fixture through a real MQTT broker to a subscribing plant
 * host, then compares what the host received. Each test first subscribes the host, then fills the
 * model and its link settings, turns communication on and drives the two steps by hand:
 * KeepPlantLinkCurrent creates or ends the link, and PublishTagsToPlant hands it the tag values.
 * Delivery is asynchronous, so tests wait on a condition with a time limit before they compare
 * messages.
 */
#include "runtime/plant_publication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <thread>

#include "history/alarm_event.h"
#include "plant_link/broker.h"
#include "plant_link/plant_host.h"
#include "runtime/action_recording.h"
#include "runtime/runtime_callbacks.h"
#include "runtime/runtime_test_host.h"
#include "support/wait_until.h"

namespace {

using nlohmann::json;
using Messages = std::vector<json>;

constexpr std::chrono::seconds kLimit{30};
// The topic carries the group and node ids that TurnLinkOn sets; changing one without the other
// leaves Published with nothing to find.
const std::string kData = "spBv1.0/Plant/NDATA/Line1";

HmiTag Tag(int id, const char* name, int type, double value) {
    HmiTag tag;
    tag.id = id;
    tag.name = name;
    tag.value_type = type;
    tag.value = value;
    tag.source = 1;
    return tag;
}

// Every metric named `name` in the data messages the host got, in order.
std::vector<json> Published(const Messages& messages, const std::string& name) {
    std::vector<json> found;
    for (const auto& message : messages) {
        // Other topics, such as the node's death message, are left out, so the counts below cover
        // data messages only.
        if (message["topic"] != kData) continue;
        for (const auto& metric : message["payload"]["metrics"])
            if (metric["name"] == name) found.push_back(metric);
    }
    return found;
}

// The link turned on towards the test's broker, as the engineer's settings would.
void TurnLinkOn(HmiPlantLinkConfig& link, const Broker& broker, int interval_ms) {
    link.enabled = true;
    link.host = "127.0.0.1";
    link.port = broker.port();
    link.group_id = "Plant";
    link.edge_node_id = "Line1";
    link.interval_ms = interval_ms;
}

// One pass of the publication once its interval has passed.
void NextPass(RuntimeFixture& f) {
    // Slightly longer than the 100 ms interval used with this helper. A longer link interval would
    // make the pass below publish nothing new.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    // The link has to exist before tags can be handed to it, so this comes first; on the first
    // pass it creates the link.
    hmi::KeepPlantLinkCurrent(f.model, f.state, f.host);
    hmi::PublishTagsToPlant(f.model, f.state, f.host);
}

// The marked tags by exception, with their quality, every alarm event and audit record, to a
// plant host through a real broker; commands from the broker change no tag and queue no write;
// the link ends when communication stops, saying the node's death.
TEST(PlantPublication, MarkedValuesAlarmsAndAuditReachAPlantHostAndNothingComesBack) {
    TempFolder folder("plant-publication");
    Broker broker(folder.path());
    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());

    RuntimeFixture f;
    f.model.SetProjectFile(folder.path() / "line.hmi");
    f.model.tags = {Tag(1, "温度", kHmiValueFloat32, 20.0), Tag(2, "运行", kHmiValueBool, 1),
                    Tag(3, "配方", kHmiValueString, 0), Tag(4, "未发布", kHmiValueFloat32, 1)};
    // String tags are compared and published by text_value, not by the numeric value.
    f.model.tags[2].text_value = "A";
    HmiAlarmRule rule;
    rule.id = 9;
    rule.severity = 3;
    rule.content = "温度过高";
    f.model.alarms = {rule};
    HmiPlantLinkConfig& link = f.model.plant_link;
    TurnLinkOn(link, broker, 100);
    link.deadband = 0.5;
    // Tag 4 is left out on purpose of the marked ids, so its name must never reach the host.
    link.tags = {1, 2, 3};
    f.state.communication_on = true;

    NextPass(f);
    ASSERT_TRUE(f.host.plant_link);
    // Waits for the connection so that the value changes below happen on a live link.
    ASSERT_TRUE(
        WaitUntil([&] { return f.host.plant_link->Status().state == hmi::plant_link::LinkState::kConnected; }, kLimit));
    f.model.tags[0].value = 20.3;  // within the deadband
    f.model.tags[2].text_value = "B";
    NextPass(f);
    // 0.9 away from the published 20.0 and so beyond the deadband of 0.5. Together with the first
    // pass this makes two temperature messages; 20.3 gives none.
    f.model.tags[0].value = 20.9;
    NextPass(f);
    // Losing validity counts as a change although the value stays 1: the tag goes out again with a
    // null value and quality 0 instead of 192.
    f.model.tags[1].valid = false;
    NextPass(f);
    // The event names rule 9 but carries no severity; the level 3 checked below comes from that
    // rule in the model.
    hmi::OnAlarmEvent(f.model, f.state, f.host, hmi::AlarmEvent{7, 9, 0, "2026-12-17 10:00:00", "D100", "温度过高"});
    hmi::RecordAction(f.state, f.host, "操作员", "写入 温度=25", 1);

    // The audit record is handed over last, and the second 运行 metric comes from the last tag pass;
    // once both are in, the exact counts below can be checked.
    ASSERT_TRUE(host.ReceiveUntil(
        [](const Messages& m) { return !Published(m, "Audit Records").empty() && Published(m, "运行").size() == 2; },
        kLimit));
    const auto temperature = Published(host.messages(), "温度");
    ASSERT_EQ(temperature.size(), 2u);
    EXPECT_EQ(temperature[0]["value"], 20.0);
    EXPECT_NEAR(temperature[1]["value"].get<double>(), 20.9, 1e-9);
    EXPECT_EQ(temperature[0]["properties"]["Quality"]["value"], 192);
    const auto running = Published(host.messages(), "运行");
    EXPECT_EQ(running[0]["value"], true);
    EXPECT_EQ(running[1]["value"], nullptr);
    EXPECT_EQ(running[1]["properties"]["Quality"]["value"], 0);
    const auto recipe = Published(host.messages(), "配方");
    ASSERT_EQ(recipe.size(), 2u);
    EXPECT_EQ(recipe[1]["value"], "B");
    EXPECT_TRUE(Published(host.messages(), "未发布").empty());
    const auto alarms = Published(host.messages(), "Alarm Events");
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0]["value"], "温度过高");
    EXPECT_EQ(alarms[0]["isTransient"], true);
    EXPECT_EQ(alarms[0]["properties"]["event"]["value"], "raised");
    EXPECT_EQ(alarms[0]["properties"]["level"]["value"], 3);
    EXPECT_EQ(alarms[0]["properties"]["rule"]["value"], "9");
    const auto audit = Published(host.messages(), "Audit Records");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0]["value"], "写入 温度=25");

    // A command that would set 温度 to 99 if it were obeyed.
    SendCommand(broker.url(), "spBv1.0/Plant/NCMD/Line1",
                R"({"timestamp":1,"metrics":[{"name":"温度","type":"Double","value":99}]})");
    // Waiting for the refusal count proves the command has arrived. Without it the checks below
    // could pass simply because they ran too early.
    ASSERT_TRUE(WaitUntil([&] { return f.host.plant_link->Status().commands_refused == 1; }, kLimit));
    NextPass(f);
    EXPECT_NEAR(f.model.tags[0].value, 20.9, 1e-9);
    EXPECT_TRUE(f.state.pending_writes.empty());
    EXPECT_TRUE(f.state.followed_writes.empty());

    f.state.communication_on = false;
    // Communication is off, so this call drops the link. The pointer is null afterwards and
    // Status() can no longer be asked.
    hmi::KeepPlantLinkCurrent(f.model, f.state, f.host);
    EXPECT_FALSE(f.host.plant_link);
    EXPECT_TRUE(host.ReceiveUntil(
        [](const Messages& m) {
            return std::any_of(m.begin(), m.end(),
                               [](const json& x) { return x["topic"] == "spBv1.0/Plant/NDEATH/Line1"; });
        },
        kLimit));
}

// A pass over more tags than one tick takes goes on in the next ticks until every tag was looked
// at once; the next pass waits for its interval.
TEST(PlantPublication, APassOverManyTagsIsSpreadOverTicksAndMissesNone) {
    TempFolder folder("plant-publication");
    Broker broker(folder.path());
    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());
    RuntimeFixture f;
    f.model.SetProjectFile(folder.path() / "line.hmi");
    // Two full ticks and ten tags more, so one pass needs three ticks.
    const int tags = static_cast<int>(hmi::PlantPublicationState::kSlotsPerTick * 2 + 10);
    std::vector<HmiTag> list;
    for (int id = 1; id <= tags; ++id) {
        list.push_back(Tag(id, "", kHmiValueFloat32, id));
        list.back().name = "T" + std::to_string(id);
        f.model.plant_link.tags.push_back(id);
    }
    f.model.tags = std::move(list);
    HmiPlantLinkConfig& link = f.model.plant_link;
    // A minute's interval keeps a second pass from starting during the test, so a tag seen twice
    // is an error and not a later pass.
    TurnLinkOn(link, broker, 60000);
    f.state.communication_on = true;
    hmi::KeepPlantLinkCurrent(f.model, f.state, f.host);
    // Three ticks finish the pass; the other two must do nothing. If they began a new pass,
    // next_slot would no longer be 0.
    for (int tick = 0; tick < 5; ++tick) hmi::PublishTagsToPlant(f.model, f.state, f.host);
    EXPECT_EQ(f.state.plant_publication.next_slot, 0u);
    ASSERT_TRUE(host.ReceiveUntil(
        [&](const Messages& m) {
            // One message may hold many metrics, so the metrics are counted, not the messages.
            std::size_t metrics = 0;
            for (const auto& message : m)
                if (message["topic"] == kData) metrics += message["payload"]["metrics"].size();
            return metrics >= static_cast<std::size_t>(tags);
        },
        kLimit));
    std::set<std::string> names;
    for (const auto& message : host.messages()) {
        if (message["topic"] != kData) continue;
        for (const auto& metric : message["payload"]["metrics"]) {
            // insert reports false for a name already present, so this catches a tag published
            // twice; the size check after the loop catches one that was missed.
            EXPECT_TRUE(names.insert(metric["name"]).second);
        }
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(tags));
}

// A value that is not a number is published once and the next number after it is published,
// with or without a deadband: NaN equals nothing, not even the NaN published before it.
TEST(PlantPublication, ANotANumberValueIsPublishedOnceAndTheNumberAfterItToo) {
    TempFolder folder("plant-publication-nan");
    Broker broker(folder.path());
    ASSERT_TRUE(broker.Start());
    PlantHost host(broker.url());
    ASSERT_TRUE(host.subscribed());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* tag;
        double deadband;
        std::vector<double> values;  // one a pass
        std::vector<json> published;
    };
    // NaN and infinity both arrive as null. In the third case the second infinity equals the first
    // and is held back, 7 goes out, then NaN and the infinity after it are two separate changes,
    // giving two nulls in a row. In the second case 5.2 lies within 0.5 of the published 5 and is
    // held back.
    const Case cases[] = {
        {"无死区", 0.0, {1, nan, nan, 5, 5}, {1.0, nullptr, 5.0}},
        {"有死区", 0.5, {1, nan, nan, 5, 5.2}, {1.0, nullptr, 5.0}},
        {"无穷", 0.5, {inf, inf, 7, nan, inf}, {nullptr, 7.0, nullptr, nullptr}},
    };
    // Broker and host are shared by the cases, so each case needs its own tag name to pick out its
    // messages.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // A fresh fixture forgets the values published in the case before.
        RuntimeFixture f;
        f.model.SetProjectFile(folder.path() / (std::string(c.tag) + ".hmi"));
        f.model.tags = {Tag(1, c.tag, kHmiValueFloat32, c.values[0])};
        HmiPlantLinkConfig& link = f.model.plant_link;
        TurnLinkOn(link, broker, 100);
        link.deadband = c.deadband;
        link.tags = {1};
        f.state.communication_on = true;
        for (const double value : c.values) {
            f.model.tags[0].value = value;
            NextPass(f);
        }
        // The last pass's value is the last published: wait for it, then for the link to be empty.
        ASSERT_TRUE(host.ReceiveUntil(
            [&](const Messages& m) { return Published(m, c.tag).size() >= c.published.size(); }, kLimit));
        // Ending the link while messages still wait could lose them, so the queue must drain
        // first.
        ASSERT_TRUE(WaitUntil([&] { return f.host.plant_link->Status().waiting == 0; }, kLimit));
        f.state.communication_on = false;
        hmi::KeepPlantLinkCurrent(f.model, f.state, f.host);
        // The condition is never true, so this listens for the full 300 ms. A surplus message gets
        // time to arrive and break the exact comparison below.
        host.ReceiveUntil([](const Messages&) { return false; }, std::chrono::milliseconds(300));
        std::vector<json> values;
        for (const auto& metric : Published(host.messages(), c.tag)) values.push_back(metric["value"]);
        EXPECT_EQ(values, c.published);
    }
}

}  // namespace
