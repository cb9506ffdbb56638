#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "history/alarm_history_store.h"
#include "history/history_test_support.h"
#include "runtime/alarm_evaluation.h"

namespace {

// Every rule of a project at the rule cap loses its data at once (the PLC unreachable from the
// start) and gets it back (the PLC up, each condition holding): the passes' events, all of them,
// reach the alarm history although the database is held by another program meanwhile.
TEST(AlarmBurstHistory, EveryEventOfUnreachableThenReachableIsStored) {
    constexpr int kRules = 10000;
    HistoryScratch scratch;
    auto store = hmi::AlarmHistoryStore::Create(hmi::AlarmHistoryStore::kDefaultRetainedRows);
    store->SetProjectPath(scratch / "line1.hmi");
    const std::filesystem::path database = scratch / "alarm_history/line1.hmi.sqlite";
    ASSERT_TRUE(store->Append({1, 1, 0, "2026-12-12 09:59:59", "M1", "开始"}));
    WaitForQueuedAppends(*store);

    std::vector<HmiAlarmRule> rules;
    std::vector<HmiTag> tags;
    std::vector<HmiDevice> devices;
    hmi::RecordIndex tag_index;
    hmi::RecordIndex device_index;
    std::unordered_set<int> awaiting_reading;
    std::uint64_t refused = 0;
    HmiAlarmRuntime runtime([&](const hmi::AlarmEvent& event) { refused += store->Append(event) ? 0 : 1; });
    for (int id = 1; id <= kRules; ++id) {
        HmiTag tag;
        tag.id = id;
        tag.address = "M" + std::to_string(id);
        tag.value = 1;
        tag.valid = false;
        tags.push_back(tag);
        HmiAlarmRule rule;
        rule.id = id;
        rule.tag_id = id;
        rule.bit_alarm = true;
        rule.trigger_value = 1;
        rule.content = "报警" + std::to_string(id);
        rules.push_back(rule);
    }
    const auto pass = [&] {
        hmi::EvaluateAlarmRules(rules, {tags, tag_index, devices, device_index, awaiting_reading, 1, 1}, runtime,
                                "2026-12-12 10:00:00");
    };

    SqliteWriteLock lock(database);
    ASSERT_TRUE(lock.held());
    pass();
    for (HmiTag& tag : tags) tag.valid = true;
    pass();
    lock.Release();
    WaitForQueuedAppends(*store);

    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(store->Stats().not_saved, 0u);
    EXPECT_EQ(RunSqlite(database, "SELECT event, count(*) FROM events GROUP BY event ORDER BY event;"),
              "0|10001\n3|10000\n4|10000\n");
}

}  // namespace
