/*
 * Imports an alarm rule file into a composed program twice: first with communication on, then with
 * it off. The refused import has to leave the rules and the active state as they were, so that the
 * second one starts from the same setup and its effects can be told apart. The live state and the
 * event are planted by hand, without running any communication.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "app_test_support.h"
#include "model/records/enumerations.h"
#include "runtime/runtime_state.h"
#include "support/temp_folder.h"

namespace {

// The composed program: a running line keeps its rules, and an import drops the live states.
TEST(AlarmRulesCsvComposition, ImportIsRefusedWhileCommunicationRunsAndClearsLiveStatesOtherwise)
{
    TempFolder folder{"alarm-csv"};
    const std::unique_ptr<RuntimeHmi> hmi = MakeHmi();
    // The alarm CSV tests' tags: a bit on M7000 and two words on D100 and D200 of device 1.
    const std::pair<const char*, int> tags[] = {{"M7000", kHmiValueBool}, {"D100", kHmiValueInt16},
                                                {"D200", kHmiValueInt16}};
    // The tags get ids 1, 2 and 3 in this order, so D100 is tag 2, which both the rule below and
    // the CSV row refer to.
    for (const auto& [address, value_type] : tags) {
        HmiTag tag;
        tag.id = static_cast<int>(hmi->tags.size()) + 1;
        tag.name = "变量" + std::to_string(tag.id);
        tag.source = kHmiSourceDevice;
        tag.device_id = 1;
        tag.address = address;
        tag.value_type = value_type;
        hmi->tags.push_back(tag);
    }
    HmiAlarmRule rule;
    rule.id = 1;
    rule.tag_id = 2;
    rule.content = "运行中";
    hmi->alarms = {rule};
    hmi->runtime_state->alarm_runtime.states[1].active = true;
    hmi->runtime_state->alarm_runtime.PushEvent(1, 1, "D100", "运行中", "2026-01-01 00:00:00");
    const std::filesystem::path path = folder.path() / "live.csv";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the import reads it.
    std::ofstream(path, std::ios::binary)
        << "id,enabled,group,severity,tag_id,tag_address,bit_alarm,bit_index,trigger_value,compare_operator,"
           "compare_source,compare_constant,compare_tag_id,compare_tag_address,content,content_color\r\n"
           "2,1,\"默认\",1,2,\"D100\",0,0,1,0,0,10,0,\"\",\"报警\",4280232243\r\n";
    int imported = 0;
    std::string error;

    hmi->runtime_state->communication_on = true;
    EXPECT_FALSE(hmi->ImportAlarmRulesCsv(path, false, imported, error));
    EXPECT_EQ(error, "通信运行中不能导入报警规则；请先停止通信");
    EXPECT_EQ(hmi->alarms.size(), 1u);
    EXPECT_TRUE(hmi->runtime_state->alarm_runtime.states.at(1).active);

    hmi->runtime_state->communication_on = false;
    // Taken after the refusal, so the single step expected below belongs to the successful import
    // alone.
    const std::uint64_t generation = hmi->edit_generation;
    EXPECT_TRUE(hmi->ImportAlarmRulesCsv(path, false, imported, error)) << error;
    EXPECT_EQ(error, "");
    // Rule 1 stays and the row's rule 2 joins it.
    EXPECT_EQ(hmi->alarms.size(), 2u);
    EXPECT_TRUE(hmi->runtime_state->alarm_runtime.states.empty());
    EXPECT_TRUE(hmi->runtime_state->alarm_runtime.events.empty());
    EXPECT_EQ(hmi->edit_generation, generation + 1);
}

}  // namespace
