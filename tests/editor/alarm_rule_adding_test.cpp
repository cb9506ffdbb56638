/*
 * Covers adding alarm rules in the editor and listing them. A new rule continues from the last
 * one: it may step the bit address, which adds a tag, or step the threshold, and if stepping is
 * impossible the rule is still added with the old setting and, for addresses, a message. Reaching
 * the limit for rules themselves adds nothing. The address tests check the stepping of text that
 * this relies on, and the list tests check filters, search and sort orders on fixed records. The
 * rule and tag counters in the model are shared state that must stay within what the project
 * checks accept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "editor/address_step.h"
#include "editor/alarm_rule_adding.h"
#include "editor/alarm_rule_list.h"
#include "editor/editor_state.h"
#include "editor/editor_windows_test_host.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_checks.h"
#include "model/records/enumerations.h"

namespace {

TEST(AddressStep, StepsTheTrailingNumberInItsOwnRadixKeepingItsWidth) {
    const AddressNumbering decimal;
    // The radix is the second value. B0F becoming B10 shows that the area letter is kept out of
    // the number, although B is a hexadecimal digit as well.
    const AddressNumbering mc_hex{1, 16};
    struct Case {
        const char* address;
        AddressNumbering numbering;
        const char* stepped;  // null: refused
    };
    // The width is a minimum: D0099 gives D0100, while D99 grows to D100. In hexadecimal X0F is
    // 15, and the next number, 16, is written as 10, giving X10. Decimal numbers end at 999999999,
    // so the step beyond it and longer numbers are refused. X0G is refused because it does not end
    // in a digit of the radix.
    const Case cases[] = {
        {"M7000", decimal, "M7001"},
        {"D0099", decimal, "D0100"},
        {"D99", decimal, "D100"},
        {"123", decimal, "124"},
        {"D999999998", decimal, "D999999999"},
        {"D999999999", decimal, nullptr},
        {"X", decimal, nullptr},
        {"", decimal, nullptr},
        {"D12345678901", decimal, nullptr},
        {"X09", mc_hex, "X0A"},
        {"X0F", mc_hex, "X10"},
        {"xff", mc_hex, "x100"},
        {"B0F", mc_hex, "B10"},
        {"W1FF", mc_hex, "W200"},
        {"X", mc_hex, nullptr},
        {"XFFFFFFFF", mc_hex, nullptr},
        {"X0G", mc_hex, nullptr},
    };
    for (const Case& test : cases) {
        std::string address = test.address;
        EXPECT_EQ(IncrementTrailingNumber(address, test.numbering), test.stepped != nullptr) << test.address;
        // A refused address must come back unchanged, so a caller can go on using it.
        EXPECT_EQ(address, test.stepped != nullptr ? test.stepped : test.address) << test.address;
    }

    HmiDevice mc;
    mc.transport = kHmiTransportMc3eTcp;
    HmiDevice modbus;
    modbus.transport = kHmiTransportModbusTcp;
    // Hexadecimal depends on both the device and the area: X and B on an MC device, in either case
    // of letter. M on the same device, X on Modbus and a missing device all count in decimal.
    EXPECT_EQ(AddressNumberingOf(&mc, "X0F").radix, 16);
    EXPECT_EQ(AddressNumberingOf(&mc, "b10").radix, 16);
    EXPECT_EQ(AddressNumberingOf(&mc, "M10").radix, 10);
    EXPECT_EQ(AddressNumberingOf(&modbus, "X10").radix, 10);
    EXPECT_EQ(AddressNumberingOf(nullptr, "X10").radix, 10);
}

class AlarmRuleAdding : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }

    // A fresh project with the window's default adding options.
    void Reset() {
        model = MakeModel();
        // The host is built on the model just made, so the two are replaced together.
        host = std::make_unique<TestEditorWindowsHost>(*model);
        editor = std::make_unique<hmi::EditorState>();
    }

    // Device 0 makes an internal tag, any other id a device tag. The counter is raised to at least
    // id + 1 and never lowered, so tags can be added with ids in any order.
    HmiTag& AddTag(int id, const std::string& address, int value_type, int device_id = 0) {
        HmiTag tag;
        tag.id = id;
        tag.name = "标签" + std::to_string(id);
        tag.address = address;
        tag.value_type = value_type;
        tag.source = device_id != 0 ? kHmiSourceDevice : kHmiSourceInternal;
        tag.device_id = device_id;
        model->tags.push_back(tag);
        model->next_tag_id = std::max(model->next_tag_id, id + 1);
        return model->tags.back();
    }

    // For presses that must succeed. Tests that expect a refusal call AddAlarmRule themselves.
    void Add() {
        bool modified = false;
        hmi::AddAlarmRule(*model, *editor, *host, modified);
        EXPECT_TRUE(modified);
    }

    // Members are destroyed in reverse order, so the host, which was given a reference to the
    // model, goes before it.
    std::unique_ptr<TestProjectModel> model;
    std::unique_ptr<TestEditorWindowsHost> host;
    std::unique_ptr<hmi::EditorState> editor;
};

TEST_F(AlarmRuleAdding, FirstRuleIsTheDefaultBoundToTheFirstTag) {
    AddTag(4, "D100", kHmiValueInt16);
    model->next_alarm_id = 9;
    Add();
    ASSERT_EQ(model->alarms.size(), 1u);
    // The other fields stay at their defaults, so the comparison of whole records also shows that
    // nothing else was filled in. The tag is an Int16, which calls for a word alarm and not a bit
    // alarm.
    HmiAlarmRule expected;
    expected.id = 9;
    expected.tag_id = 4;
    expected.bit_alarm = false;
    EXPECT_EQ(model->alarms[0], expected);
    EXPECT_EQ(model->next_alarm_id, 10);
}

TEST_F(AlarmRuleAdding, BitSteppingAddsATagPerRuleAndNeverTouchesTheOldOne) {
    HmiDevice mc;
    mc.id = 2;
    mc.transport = kHmiTransportMc3eTcp;
    model->devices.push_back(mc);
    AddTag(1, "M7000", kHmiValueBool, 2);
    // Even the first press steps: three presses on M7000 add M7001, M7002 and M7003, which makes 4
    // tags with the original.
    editor->alarm_bit_address_increment = true;
    Add();
    HmiAlarmRule& first = model->alarms.back();
    // Gives the first rule a history, which the rules made from it must not inherit. The reference
    // is last used before the next Add, as that may move the rules.
    first.count = 3;
    first.last_time = "2026-01-01 00:00:00";
    first.active = true;
    Add();
    Add();
    ASSERT_EQ(model->tags.size(), 4u);
    EXPECT_EQ(model->tags[0].address, "M7000");
    EXPECT_EQ(model->tags[2].address, "M7002");
    // The name is that of the previous tag with the new address appended, so it grows with each
    // step.
    EXPECT_EQ(model->tags[2].name, "标签1 M7001 M7002");
    // The address has not been read yet, so the new tag must not pass for one with a current
    // value.
    EXPECT_FALSE(model->tags[2].valid);
    EXPECT_EQ(model->tags[2].status, "新增报警地址，等待通信读取");
    EXPECT_EQ(model->alarms[2].tag_id, model->tags[3].id);
    EXPECT_EQ(model->alarms[1].count, 0);
    EXPECT_EQ(model->alarms[1].last_time, "");
    EXPECT_FALSE(model->alarms[1].active);

    // An MC input address steps in hexadecimal.
    AddTag(20, "X0F", kHmiValueBool, 2);
    // The next rule steps from the tag of the last rule, so binding that rule to another tag sets
    // the starting point.
    model->alarms.back().tag_id = 20;
    Add();
    EXPECT_EQ(model->tags.back().address, "X10");

    // Nothing to step: the rule is still added, on the old tag.
    AddTag(30, "SB", kHmiValueBool, 2);
    model->alarms.back().tag_id = 30;
    const std::size_t tags_before = model->tags.size();
    Add();
    EXPECT_EQ(model->tags.size(), tags_before);
    EXPECT_EQ(model->alarms.back().tag_id, 30);
    EXPECT_EQ(editor->alarm_editor_message, "未自动递增位地址：当前地址末尾不是可递增数字。");
}

// The project checks allow ids up to 2147483646: at the top "新增报警" refuses instead of handing
// out 2147483647 again and again or overflowing the counter.
TEST_F(AlarmRuleAdding, AtTheIdCeilingNothingIsAddedAndTheCounterNeverOverflows) {
    constexpr int kTop = HmiProjectModel::kMaxId;
    const struct {
        int last_rule_id;
        int counter;
        std::vector<int> added;  // ids of two presses; fewer when refused
    } cases[] = {
        {kTop - 2, kTop - 1, {kTop - 1, kTop}},
        {kTop - 1, 5, {kTop}},
        {kTop, kTop + 1, {}},
        {kTop, 1, {}},
        {3, kTop + 1, {}},
    };
    for (const auto& c : cases) {
        model->alarms = {};
        HmiAlarmRule last;
        last.id = c.last_rule_id;
        model->alarms.push_back(last);
        model->next_alarm_id = c.counter;
        editor->alarm_editor_message.clear();
        std::vector<int> added;
        for (int press = 0; press < 2; ++press) {
            bool modified = false;
            const std::size_t before = model->alarms.size();
            hmi::AddAlarmRule(*model, *editor, *host, modified);
            // The flag and the list must agree: modified is set exactly when one rule was added.
            EXPECT_EQ(modified, model->alarms.size() == before + 1);
            if (modified) added.push_back(model->alarms.back().id);
        }
        EXPECT_EQ(added, c.added) << c.last_rule_id;
        // An overflowing counter would turn negative, which this would catch.
        EXPECT_GE(model->next_alarm_id, 1) << c.last_rule_id;
        if (added.size() < 2) {
            EXPECT_EQ(editor->alarm_editor_message, "报警数量或编号已达上限，未新增报警。") << c.last_rule_id;
        }
        std::string error;
        // The project must still pass its own checks after the presses, with the counter one above
        // the highest id.
        EXPECT_TRUE(CheckProjectRecords(*model, error)) << error;
    }

    // The ten-thousandth rule is the last the project may hold.
    model->alarms = {};
    for (int id = 1; id <= 10000; ++id) {
        HmiAlarmRule rule;
        rule.id = id;
        model->alarms.push_back(rule);
    }
    bool modified = false;
    // Refused by the flag and by the unchanged size.
    hmi::AddAlarmRule(*model, *editor, *host, modified);
    EXPECT_FALSE(modified);
    EXPECT_EQ(model->alarms.size(), 10000u);
}

TEST_F(AlarmRuleAdding, BitSteppingAtTheTagIdCeilingKeepsTheOldTag) {
    AddTag(HmiProjectModel::kMaxId, "M7000", kHmiValueBool);
    editor->alarm_bit_address_increment = true;
    Add();
    ASSERT_EQ(model->alarms.size(), 1u);
    // The rule has room for an id of its own but the stepped tag does not, so the rule is added on
    // the existing tag and no tag is created.
    EXPECT_EQ(model->alarms[0].tag_id, HmiProjectModel::kMaxId);
    EXPECT_EQ(model->tags.size(), 1u);
    EXPECT_EQ(model->next_tag_id, HmiProjectModel::kMaxId + 1);
    EXPECT_EQ(editor->alarm_editor_message, "未自动递增位地址：变量数量或编号已达上限。");
    std::string error;
    EXPECT_TRUE(CheckProjectRecords(*model, error)) << error;

    // One id below the top is the last stepped tag.
    Reset();
    // Must follow Reset, which replaces the editor state and with it this option.
    editor->alarm_bit_address_increment = true;
    AddTag(HmiProjectModel::kMaxId - 1, "M7000", kHmiValueBool);
    Add();
    Add();
    ASSERT_EQ(model->tags.size(), 2u);
    EXPECT_EQ(model->tags[1].id, HmiProjectModel::kMaxId);
    EXPECT_EQ(model->tags[1].address, "M7001");
    // The first press uses up the last id for M7001. The second finds none left, so its rule
    // shares that tag with the first.
    EXPECT_EQ(model->alarms[0].tag_id, HmiProjectModel::kMaxId);
    EXPECT_EQ(model->alarms[1].tag_id, HmiProjectModel::kMaxId);
    EXPECT_EQ(editor->alarm_editor_message, "未自动递增位地址：变量数量或编号已达上限。");
}

TEST_F(AlarmRuleAdding, ThresholdSteppingAddsTheStepWhileFinite) {
    AddTag(4, "D100", kHmiValueInt16);
    HmiAlarmRule word;
    word.id = 1;
    word.tag_id = 4;
    word.bit_alarm = false;
    word.compare_constant = 10.0;
    model->alarms = {word};
    editor->alarm_threshold_increment = true;
    // 0.5 and the sums up to 11.5 are exact in binary, so comparing with EXPECT_EQ needs no
    // tolerance.
    editor->alarm_threshold_step = 0.5;
    Add();
    Add();
    Add();
    ASSERT_EQ(model->alarms.size(), 4u);
    EXPECT_EQ(model->alarms[1].compare_constant, 10.5);
    EXPECT_EQ(model->alarms[2].compare_constant, 11.0);
    EXPECT_EQ(model->alarms[3].compare_constant, 11.5);

    // The sum of 2.7e308 is above the largest double, about 1.8e308, and would be infinite. The
    // new rule then keeps the old threshold.
    model->alarms.back().compare_constant = 1.7e308;
    editor->alarm_threshold_step = 1e308;
    Add();
    EXPECT_EQ(model->alarms.back().compare_constant, 1.7e308);
}

TEST(AlarmRuleList, FiltersSearchesAndSortsStably) {
    HmiTag bit;
    bit.id = 1;
    bit.name = "急停";
    bit.address = "M7001";
    HmiTag word;
    word.id = 2;
    word.name = "温度";
    word.address = "D100";
    const std::vector<HmiTag> tags = {bit, word};
    const auto rule = [](int id, const char* group, int severity, bool enabled, int tag_id, const char* content) {
        HmiAlarmRule r;
        r.id = id;
        r.group = group;
        r.severity = severity;
        r.enabled = enabled;
        r.tag_id = tag_id;
        r.content = content;
        return r;
    };
    // Given in the id order 5, 2, 9, 3, so a list that is left unsorted does not match the
    // expected results. Rule 9 has tag id 0, which belongs to no tag.
    const std::vector<HmiAlarmRule> rules = {
        rule(5, "B线", 1, true, 2, "温度高"),
        rule(2, "A线", 2, false, 1, "急停按下"),
        rule(9, "A线", 0, true, 0, "Door Open"),
        rule(3, "B线", 1, true, 1, "门未关"),
    };
    const auto ids = [&](const AlarmRuleListFilter& filter) {
        std::vector<int> listed;
        // The list returns positions in rules, not ids, so they are translated before comparing.
        for (std::size_t at : hmi::ListAlarmRules(rules, tags, filter)) listed.push_back(rules[at].id);
        return listed;
    };
    const auto filter = [](const char* search, const char* group, int state, int severity, int sort) {
        return AlarmRuleListFilter{search, group, state, severity, sort};
    };
    EXPECT_EQ(ids(filter("", "", 0, 0, 0)), (std::vector<int>{2, 3, 5, 9}));
    // Search ignores the case of letters and also looks at the tag's address: m70 finds M7001, the
    // tag of rules 2 and 3.
    EXPECT_EQ(ids(filter("m70", "", 0, 0, 0)), (std::vector<int>{2, 3}));
    EXPECT_EQ(ids(filter("DOOR", "", 0, 0, 0)), (std::vector<int>{9}));
    // A rule without a tag is found by the words shown in place of one.
    EXPECT_EQ(ids(filter("未选择", "", 0, 0, 0)), (std::vector<int>{9}));
    EXPECT_EQ(ids(filter("温度", "", 0, 0, 0)), (std::vector<int>{5}));
    EXPECT_EQ(ids(filter("#3 ", "", 0, 0, 0)), (std::vector<int>{3}));
    EXPECT_EQ(ids(filter("", "A线", 0, 0, 0)), (std::vector<int>{2, 9}));
    EXPECT_EQ(ids(filter("", "", 1, 0, 0)), (std::vector<int>{3, 5, 9}));
    EXPECT_EQ(ids(filter("", "", 2, 0, 0)), (std::vector<int>{2}));
    // 0 means any severity, so the filter number is one above the severity: 2 selects the rules of
    // severity 1.
    EXPECT_EQ(ids(filter("", "", 0, 2, 0)), (std::vector<int>{3, 5}));
    // Equal groups are ordered by id, giving 3 before 5 although 5 comes first in the input.
    EXPECT_EQ(ids(filter("", "", 0, 0, 1)), (std::vector<int>{2, 9, 3, 5}));
    // Order 2 goes by tag address: rule 9 has none, then D100, then M7001 for rules 2 and 3.
    EXPECT_EQ(ids(filter("", "", 0, 0, 2)), (std::vector<int>{9, 5, 2, 3}));
    // Order 3 goes by content, with the Latin text ahead of the Chinese.
    EXPECT_EQ(ids(filter("", "", 0, 0, 3)), (std::vector<int>{9, 2, 5, 3}));
    // Each group is named once and in sorted order, although B线 comes first in the input and both
    // occur twice.
    EXPECT_EQ(hmi::AlarmRuleGroups(rules), (std::vector<std::string>{"A线", "B线"}));
}

}  // namespace
