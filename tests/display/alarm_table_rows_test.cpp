/*
 * Checks which alarm rules are listed as rows, with what text, and how the same rules are counted.
 * Rules are put straight into the model and live states into the host; rows and counts are then
 * computed from both, so each case can compare the two results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "display/alarm_table_rows.h"
#include "display/display_test_host.h"
#include "display/runtime_page_parts.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"

namespace {

// The alarm table's rows and the ribbon's count over a project with three tags, the live alarm
// states given by the host.
class AlarmTableRowsTest : public ::testing::Test {
protected:
    void SetUp() override { AddThreeInternalTags(*model); }

    // Declared before host, which is built from *model.
    std::unique_ptr<TestProjectModel> model = MakeModel();
    TestDisplayHost host{*model};
};

TEST_F(AlarmTableRowsTest, DisabledAlarmRulesAreNeitherCountedNorListed) {
    HmiAlarmRule live;
    live.id = 1;
    live.tag_id = 1;
    live.bit_index = 3;
    HmiAlarmRule disabled = live;
    disabled.id = 2;
    disabled.enabled = false;
    // Tag 77 is not in the project. Such a rule is still listed, with a placeholder for the tag's
    // name, and still counts as awaiting data, hence 2 with the disabled one left out.
    HmiAlarmRule orphan = live;
    orphan.id = 3;
    orphan.tag_id = 77;
    orphan.bit_index = -2;
    model->alarms = {live, disabled, orphan};
    const hmi::AlarmCounts counts = hmi::CountAlarms(*model, host);
    EXPECT_EQ(counts.alarms, 0u) << "nothing read, nothing alarming";
    EXPECT_EQ(counts.awaiting_data, 2u);
    const auto rows = hmi::AlarmTableRows(*model, host, false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].address, "变量1.3");
    EXPECT_EQ(rows[0].status, "等待数据");
    EXPECT_EQ(rows[0].time, "--");
    EXPECT_EQ(rows[1].address, "未配置.-2");
}

TEST_F(AlarmTableRowsTest, AlarmRowsFollowTheLiveState) {
    HmiAlarmRule rule;
    rule.id = 1;
    rule.tag_id = 1;
    model->alarms = {rule};
    // A reference, so each case below changes the state the host hands out.
    HmiAlarmState& state = host.alarm_states[1];
    struct Case {
        bool valid, active, acknowledged;
        std::uint64_t raises;
        const char* status;                    // null: not listed
        unsigned long long alarms, data_lost;  // the ribbon's count
    };
    // An inactive alarm leaves the list once acknowledged, or if it was never raised. Lost data
    // keeps a raised alarm in the alarm count; with no raise it counts as data lost instead.
    for (const Case c :
         {Case{true, false, false, 0, nullptr, 0, 0}, Case{true, false, true, 3, nullptr, 0, 0},
          Case{true, false, false, 1, "已恢复 · 待确认", 1, 0}, Case{true, true, false, 1, "报警中 · 未确认", 1, 0},
          Case{true, true, true, 1, "报警中 · 已确认", 1, 0}, Case{false, true, false, 1, "数据失效 · 保留报警", 1, 0},
          Case{false, false, false, 0, "数据失效 · 状态未知", 0, 1}}) {
        state.data_valid = c.valid;
        state.active = c.active;
        state.acknowledged = c.acknowledged;
        state.raise_count = c.raises;
        const auto rows = hmi::AlarmTableRows(*model, host, false);
        const hmi::AlarmCounts counts = hmi::CountAlarms(*model, host);
        EXPECT_EQ(counts.alarms, c.alarms) << c.status;
        EXPECT_EQ(counts.data_lost, c.data_lost) << c.status;
        EXPECT_EQ(counts.awaiting_data, 0u);
        if (c.status == nullptr) {
            EXPECT_TRUE(rows.empty());
        } else {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].status, c.status);
        }
    }
    // This flag belongs to the rule, not to the live state changed in the loop.
    model->alarms[0].active = false;
    EXPECT_TRUE(hmi::AlarmTableRows(*model, host, true).empty()) << "the preview lists active rules only";
    EXPECT_TRUE(host.calls.empty()) << "listing rows acts on nothing";
}

}  // namespace
