/*
 * Drives the alarm pass over hand-made rules, tags and devices and checks the events it pushes:
 * raised, recovered, acknowledged, data invalid and data restored. AlarmBench owns the lists and
 * the runtime; the runtime's callback appends to `delivered`, and a pass's events are those behind
 * the size noted before it. Live state carries over from one pass to the next, so the order of
 * edits and passes matters. Some edits move a revision as the model would, while others leave it
 * on purpose to see what a pass notices by itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/records/enumerations.h"
#include "runtime/alarm_evaluation.h"
#include "runtime/runtime_test_support.h"

namespace {

// Rules, tags and devices evaluated the way the frame loop does, with every pushed event kept.
struct AlarmBench : ::testing::Test {
    // A pass writes active, count and last_time into these rules, while the live state is kept
    // apart in runtime.states under the rule's id.
    std::vector<HmiAlarmRule> rules;
    std::vector<HmiTag> tags;
    std::vector<HmiDevice> devices;
    hmi::RecordIndex tag_index;
    hmi::RecordIndex device_index;
    // Ids of tags that have had no reading since communication was switched. An invalid tag listed
    // here causes no invalid event.
    std::unordered_set<int> awaiting_reading;
    // Moved as the model moves them when tags or devices are edited.
    std::uint64_t tags_revision = 1;
    std::uint64_t devices_revision = 1;
    std::vector<hmi::AlarmEvent> delivered;
    // Tests may replace this callback, but the new one must still append to `delivered`, or Pass
    // and RuleEventsOfPass would see no events.
    HmiAlarmRuntime runtime{[this](const hmi::AlarmEvent& event) { delivered.push_back(event); }};

    hmi::AlarmInputs Inputs() {
        // Built anew for each call, so a revision moved since the last pass is taken along.
        return {tags, tag_index, devices, device_index, awaiting_reading, tags_revision, devices_revision};
    }
    std::vector<int> Pass(const std::string& now = "2026-12-12 10:00:00") {
        const std::size_t before = delivered.size();
        hmi::EvaluateAlarmRules(rules, Inputs(), runtime, now);
        std::vector<int> kinds;
        for (std::size_t i = before; i < delivered.size(); ++i) kinds.push_back(delivered[i].kind);
        return kinds;
    }
    // The pass's events as (rule, kind).
    std::vector<std::pair<int, int>> RuleEventsOfPass() {
        const std::size_t before = delivered.size();
        hmi::EvaluateAlarmRules(rules, Inputs(), runtime, "2026-12-12 10:00:00");
        std::vector<std::pair<int, int>> events;
        for (std::size_t i = before; i < delivered.size(); ++i)
            events.emplace_back(delivered[i].rule, delivered[i].kind);
        return events;
    }
    // As a project newly opened: no tags, rules, live states or events.
    void StartAnew() {
        rules.clear();
        tags.clear();
        devices.clear();
        awaiting_reading.clear();
        delivered.clear();
        runtime.ClearLive();
        // The revision keeps rising instead of going back to 1. The runtime outlives the cleared
        // lists, and an equal revision could make the next tag list pass for the old one.
        ++tags_revision;
    }
    // Leaves tags_revision alone; a pass still notices a tag added at the end. The reference
    // returned is good only until the list grows or is erased from. `valid` is not set here: the
    // tests rely on a new tag being valid.
    HmiTag& AddTag(int id, double value, int value_type = kHmiValueInt16) {
        HmiTag tag;
        tag.id = id;
        tag.address = "M" + std::to_string(id);
        tag.value = value;
        tag.value_type = value_type;
        tags.push_back(tag);
        return tags.back();
    }
    // With the defaults the rule holds while bit 0 of the tag is set; a trigger of 0 makes it hold
    // while the bit is clear.
    HmiAlarmRule& AddBitRule(int id, int tag_id, int bit = 0, int trigger = 1) {
        HmiAlarmRule rule;
        rule.id = id;
        rule.tag_id = tag_id;
        rule.bit_alarm = true;
        rule.bit_index = bit;
        rule.trigger_value = trigger;
        rule.content = "报警" + std::to_string(id);
        rules.push_back(rule);
        return rules.back();
    }
    HmiAlarmRule& AddCompareRule(int id, int tag_id, int op, double constant) {
        HmiAlarmRule& rule = AddBitRule(id, tag_id);
        rule.bit_alarm = false;
        // Operator 0 is >=, 1 is <=, 2 is equal and 3 is unequal; any other number compares as
        // equal. The bit index and trigger set by AddBitRule have no effect once bit_alarm is
        // false.
        rule.compare_operator = op;
        rule.compare_constant = constant;
        return rule;
    }
};

using Kinds = std::vector<int>;
constexpr int kRaised = 0, kRecovered = 1, kAcknowledged = 2, kInvalid = 3, kRestored = 4;

TEST_F(AlarmBench, MissingTagIsInvalidOnceWithTheUnconfiguredAddress) {
    AddBitRule(1, 9);
    EXPECT_EQ(Pass(), Kinds{kInvalid});
    EXPECT_EQ(delivered[0].address, "未配置");
    EXPECT_EQ(delivered[0].content, "报警1");
    EXPECT_EQ(delivered[0].seq, 1u);
    EXPECT_EQ(Pass(), Kinds{});
    AddTag(9, 1);
    // Data that returns with the condition already holding gives two events in one pass, the
    // restore first. They take seq 2 and 3 after the invalid event's 1.
    EXPECT_EQ(Pass(), (Kinds{kRestored, kRaised}));
    EXPECT_EQ(delivered.back().address, "M9");
    EXPECT_EQ(delivered.back().seq, 3u);
}

TEST_F(AlarmBench, FirstValidPassRaisesWithoutRestoring) {
    AddTag(1, 0);
    AddTag(2, 1);
    AddBitRule(1, 1);
    AddBitRule(2, 2);
    // Rule 1 pushes nothing: it was never raised, so it can't recover, and its data was never
    // reported lost, so there is nothing to restore.
    EXPECT_EQ(Pass("2026-12-12 08:00:01"), Kinds{kRaised});
    EXPECT_EQ(delivered[0].rule, 2);
    EXPECT_EQ(delivered[0].time, "2026-12-12 08:00:01");
    EXPECT_TRUE(rules[1].active);
    EXPECT_EQ(rules[1].count, 1);
    EXPECT_EQ(rules[1].last_time, "2026-12-12 08:00:01");
    EXPECT_FALSE(rules[0].active);
    EXPECT_EQ(Pass(), Kinds{}) << "a held condition raises once";
}

TEST_F(AlarmBench, InvalidDataKeepsTheAlarmActiveAndReturnsInOrder) {
    AddTag(1, 1);
    AddBitRule(1, 1);
    EXPECT_EQ(Pass(), Kinds{kRaised});
    tags[0].valid = false;
    EXPECT_EQ(Pass(), Kinds{kInvalid});
    EXPECT_TRUE(rules[0].active);
    EXPECT_TRUE(runtime.states.at(1).active);
    EXPECT_EQ(Pass(), Kinds{}) << "invalid data is reported once per transition";
    tags[0].valid = true;
    tags[0].value = 0;
    // The alarm stayed active through the loss, so a value of 0 on return ends it with a recovery
    // after the restore. The count stays 1 because nothing was raised anew.
    EXPECT_EQ(Pass(), (Kinds{kRestored, kRecovered}));
    EXPECT_FALSE(rules[0].active);
    EXPECT_EQ(rules[0].count, 1);
}

struct ConditionCase {
    const char* name;
    int value_type;
    double value;
    bool bit_alarm;
    // The bit index when bit_alarm is set, otherwise the comparison operator. Likewise `trigger`
    // matters only to bit rules and `constant` only to comparisons.
    int bit_or_operator;
    int trigger;
    double constant;
    hmi::AlarmCondition expected;
};

// Switching communication on or off loses no data: the device tags only await their first
// reading. A reading that fails while communicating is a real loss.
TEST_F(AlarmBench, SwitchingCommunicationRecordsNothingWhileARealLossDoes) {
    HmiTag& tag = AddTag(1, 0);
    AddBitRule(1, 1);
    const auto switch_communication = [&] {
        tag.valid = false;
        awaiting_reading = {1};
    };
    const auto reading = [&](bool good, double value) {
        // Once the id is off the list, an invalid tag counts as lost data and no longer as one
        // still waiting for its first reading.
        awaiting_reading.clear();
        tag.valid = good;
        tag.value = value;
    };
    switch_communication();
    EXPECT_EQ(Pass(), Kinds{}) << "start: awaiting the first reading";
    reading(true, 0);
    EXPECT_EQ(Pass(), Kinds{});
    reading(true, 1);
    EXPECT_EQ(Pass(), Kinds{kRaised});
    switch_communication();
    EXPECT_EQ(Pass(), Kinds{}) << "stop";
    EXPECT_TRUE(rules[0].active) << "a raised alarm stays raised while its data is missing";
    switch_communication();
    EXPECT_EQ(Pass(), Kinds{}) << "start again";
    reading(true, 0);
    // No restore comes before the recovery: the gap was never reported as invalid, and a restore
    // is pushed only after an invalid event.
    EXPECT_EQ(Pass(), Kinds{kRecovered});
    reading(false, 0);
    EXPECT_EQ(Pass(), Kinds{kInvalid}) << "lost while communicating";
    reading(true, 0);
    EXPECT_EQ(Pass(), Kinds{kRestored});
    switch_communication();
    EXPECT_EQ(Pass(), Kinds{});
    reading(false, 0);
    EXPECT_EQ(Pass(), Kinds{kInvalid}) << "the first reading after a start fails";
}

TEST_F(AlarmBench, ConditionTable) {
    using C = hmi::AlarmCondition;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Bits are tested on a 32-bit pattern: Int16 -1 has every bit set, so the clamped bit 31 is
    // set too. 8 is binary 1000, with bit 3 set and bit 2 clear. Values outside -2147483648 to
    // 4294967295, or with a fraction, have no such pattern and are invalid. BOOL ignores the bit
    // index and asks only whether the value is nonzero. 1.0000000005 is 5e-10 away from 1, within
    // the tolerance of 1e-9.
    const ConditionCase cases[] = {
        {"Int16 -1, bit 40 clamps to 31", kHmiValueInt16, -1, true, 40, 1, 0, C::Holds},
        {"bit 3 of 8 set", kHmiValueUInt16, 8, true, 3, 1, 0, C::Holds},
        {"bit 2 of 8 clear, trigger 0", kHmiValueUInt16, 8, true, 2, 0, 0, C::Holds},
        {"bit negative index clamps to 0", kHmiValueUInt16, 1, true, -5, 1, 0, C::Holds},
        {"trigger 2 never matches", kHmiValueUInt16, 1, true, 0, 2, 0, C::Clear},
        {"fraction is invalid", kHmiValueFloat32, 2.5, true, 0, 1, 0, C::Invalid},
        {"beyond 32 bits is invalid", kHmiValueUInt32, 5e9, true, 0, 1, 0, C::Invalid},
        {"below Int32 is invalid", kHmiValueInt32, -2147483649.0, true, 0, 1, 0, C::Invalid},
        {"largest UInt32 bit 31", kHmiValueUInt32, 4294967295.0, true, 31, 1, 0, C::Holds},
        {"BOOL 2 counts as 1", kHmiValueBool, 2, true, 5, 1, 0, C::Holds},
        {"BOOL 0 against trigger 0", kHmiValueBool, 0, true, 0, 0, 0, C::Holds},
        {"String tag is invalid", kHmiValueString, 1, true, 0, 1, 0, C::Invalid},
        {"NaN is invalid", kHmiValueFloat32, nan, false, 2, 1, 0, C::Invalid},
        {"equal within 1e-9", kHmiValueFloat32, 1.0000000005, false, 2, 1, 1, C::Holds},
        {"unequal within 1e-9 fails", kHmiValueFloat32, 1.0000000005, false, 3, 1, 1, C::Clear},
        {"unknown operator compares equal", kHmiValueFloat32, 4, false, 7, 1, 4, C::Holds},
        {">= at the limit", kHmiValueFloat32, 80, false, 0, 1, 80, C::Holds},
        {">= below", kHmiValueFloat32, 79.9, false, 0, 1, 80, C::Clear},
        {"<= above", kHmiValueFloat32, 80.1, false, 1, 1, 80, C::Clear},
        {"infinite constant is invalid", kHmiValueFloat32, 1, false, 0, 1, std::numeric_limits<double>::infinity(),
         C::Invalid},
    };
    for (const ConditionCase& c : cases) {
        tags.clear();
        rules.clear();
        AddTag(1, c.value, c.value_type);
        HmiAlarmRule& rule = c.bit_alarm ? AddBitRule(1, 1, c.bit_or_operator, c.trigger)
                                         : AddCompareRule(1, 1, c.bit_or_operator, c.constant);
        // Calls the condition directly, without a pass, so no live state or event of one case can
        // influence the next.
        EXPECT_EQ(hmi::EvaluateAlarmCondition(rule, Inputs()), c.expected) << c.name;
    }
}

TEST_F(AlarmBench, SecondTagComparisonAndCoilDeviceTags) {
    AddTag(1, 10);
    HmiTag& limit = AddTag(2, 5, kHmiValueString);
    HmiAlarmRule& rule = AddCompareRule(1, 1, 0, 0);
    // Source 1 takes the limit from the tag compare_tag_id instead of the constant. A String tag
    // can't serve as the limit even though it holds 5; as Float32 it gives 10 >= 5.
    rule.compare_source = 1;
    rule.compare_tag_id = 2;
    EXPECT_EQ(hmi::EvaluateAlarmCondition(rule, Inputs()), hmi::AlarmCondition::Invalid) << "String reference";
    limit.value_type = kHmiValueFloat32;
    EXPECT_EQ(hmi::EvaluateAlarmCondition(rule, Inputs()), hmi::AlarmCondition::Holds);
    limit.valid = false;
    EXPECT_EQ(hmi::EvaluateAlarmCondition(rule, Inputs()), hmi::AlarmCondition::Invalid) << "invalid reference";

    // A coil read as Int16 still counts as boolean: 2 is "on" whatever the bit index says.
    HmiDevice device;
    device.id = 4;
    devices.push_back(device);
    // Adding this tag may move the list, so `limit` must not be used from here on.
    HmiTag& coil = AddTag(3, 2);
    coil.source = kHmiSourceDevice;
    coil.device_id = 4;
    coil.address = "0X1";
    coil.function = 1;
    HmiAlarmRule& bit = AddBitRule(2, 3, 0, 1);
    EXPECT_EQ(hmi::EvaluateAlarmCondition(bit, Inputs()), hmi::AlarmCondition::Holds);
    coil.address = "4X1";
    coil.function = 3;
    EXPECT_EQ(hmi::EvaluateAlarmCondition(bit, Inputs()), hmi::AlarmCondition::Clear) << "a register tests bit 0 of 2";
}

// A pass finds a rule's tag and whether it is a coil ahead, and finds them again when the tag
// list, the device list or the rule changes.
TEST_F(AlarmBench, EditedTagsDevicesAndRulesAreFollowed) {
    HmiDevice device;
    device.id = 4;
    devices.push_back(device);
    const auto device_tag = [&](int id, const char* address, int function) {
        HmiTag& tag = AddTag(id, 2);
        tag.source = kHmiSourceDevice;
        tag.device_id = 4;
        tag.address = address;
        tag.function = function;
    };
    device_tag(3, "0X1", 1);
    device_tag(5, "4X2", 3);
    AddBitRule(1, 3, 0, 1);
    EXPECT_EQ(Pass(), Kinds{kRaised}) << "a coil holding 2 is on";

    // The tag becomes a register: bit 0 of 2 is clear.
    tags[0].address = "4X1";
    tags[0].function = 3;
    // Whether a tag is a coil is found ahead and kept between passes, so an edit of its address or
    // function has to move the revision to take effect.
    ++tags_revision;
    EXPECT_EQ(Pass(), Kinds{kRecovered});
    EXPECT_EQ(delivered.back().address, "4X1");
    tags[0].address = "0X1";
    tags[0].function = 1;
    ++tags_revision;
    EXPECT_EQ(Pass(), Kinds{kRaised});

    // The device no longer speaks Modbus: the address resolves to nothing, so the tag is a plain
    // number again.
    devices[0].transport = 2;
    ++devices_revision;
    EXPECT_EQ(Pass(), Kinds{kRecovered});
    devices[0].transport = 0;
    ++devices_revision;
    EXPECT_EQ(Pass(), Kinds{kRaised});

    // The rule watches the register instead: a new rule whose condition does not hold.
    rules[0].tag_id = 5;
    // Pointing the rule at another tag drops its raised state without a recovery event. Tag 5 also
    // holds 2, but as a register, whose bit 0 is clear, so nothing is raised.
    EXPECT_EQ(Pass(), Kinds{});
    EXPECT_FALSE(rules[0].active);
}

TEST_F(AlarmBench, EditedRuleIsReevaluatedAndRaisedAgain) {
    AddTag(1, 1);
    AddBitRule(7, 1);
    EXPECT_EQ(Pass(), Kinds{kRaised});
    const std::string edited = "[INFO] [HMI-Alarm] rule=7 配置变更，重新评估";
    // The log may already hold this line from earlier, so the test looks at the increase and not
    // at the total.
    const std::size_t logged = CountLogLines(edited);
    rules[0].content = "油温过高";
    // Raised a second time with no recovery between: the edited rule counts as new. Its own count
    // goes on to 2, while the live raise_count starts again at 1.
    EXPECT_EQ(Pass(), Kinds{kRaised});
    EXPECT_EQ(CountLogLines(edited), logged + 1);
    EXPECT_EQ(delivered.back().content, "油温过高");
    EXPECT_EQ(rules[0].count, 2);
    EXPECT_EQ(runtime.states.at(7).raise_count, 1u) << "the edited rule's live state starts anew";
    // The pass itself changes active, count and last_time. If these counted as an edit, a held
    // alarm would be raised again on every pass.
    EXPECT_EQ(Pass(), Kinds{});
    EXPECT_EQ(CountLogLines(edited), logged + 1) << "runtime fields are no edit";
}

// An event's action may change a tag while the pass goes on: every rule of a pass is judged on
// the values the tags held when it began, and the change on the next pass.
TEST_F(AlarmBench, APassJudgesTheValuesItBeganWith) {
    AddTag(1, 1);
    AddTag(2, 0);
    AddTag(3, 5);
    AddBitRule(1, 1);
    AddBitRule(2, 2);
    AddCompareRule(3, 1, 0, 0).compare_source = 1;
    rules.back().compare_tag_id = 3;
    EXPECT_EQ(Pass(), Kinds{kRaised});
    // Rule 1's recovery sets tag 2 to 1 and tag 3 to 0 while rules 2 and 3 are still to come. They
    // are judged on the old values, 0 and 0 >= 5, and stay clear. The next pass sees 1 and 0 >= 0
    // and raises both.
    runtime.callback = [this](const hmi::AlarmEvent& event) {
        delivered.push_back(event);
        if (event.rule == 1) {
            tags[1].value = 1;
            tags[2].value = 0;
        }
    };
    tags[0].value = 0;
    EXPECT_EQ(Pass(), Kinds{kRecovered});
    EXPECT_EQ(Pass(), (Kinds{kRaised, kRaised}));
    EXPECT_EQ(delivered[delivered.size() - 2].rule, 2);
    EXPECT_EQ(delivered.back().rule, 3);
}

// A tag given another id where it lies, with no edit step to move the list's revision, is no
// longer the rule's tag, whatever it holds.
TEST_F(AlarmBench, ATagRenumberedInPlaceIsNoLongerTheRulesTag) {
    AddTag(1, 1);
    AddTag(2, 0);
    AddBitRule(1, 1);
    EXPECT_EQ(Pass(), Kinds{kRaised});
    tags[0].id = 9;
    EXPECT_EQ(Pass(), Kinds{kInvalid});
    // With its old number back, the tag is found again. The alarm was still active, so only the
    // restore is pushed and no second raise.
    tags[0].id = 1;
    EXPECT_EQ(Pass(), Kinds{kRestored});

    // Numbered 0, as a hand-edited file may number it, the tag is still found on the first pass.
    AddTag(0, 1);
    AddBitRule(2, 0);
    EXPECT_EQ(Pass(), Kinds{kRaised});
}

// One pass of a sequence: what changes before it, what an event's action changes during it, the
// (rule, kind) events it pushes and, where given, their addresses.
struct SightPass {
    std::function<void(AlarmBench&)> before;
    std::function<void(AlarmBench&, const hmi::AlarmEvent&)> during;
    std::vector<std::pair<int, int>> events;
    // Left empty, the addresses are not compared; a shorter list checks just the first events.
    std::vector<std::string> addresses = {};
};

// The setup runs once on an emptied bench. The passes then build on each other, so each expected
// list depends on the ones before it.
struct SightSequence {
    const char* name;
    std::function<void(AlarmBench&)> setup;
    std::vector<SightPass> passes;
};

// An action that runs on the event of `rule` of `kind`.
std::function<void(AlarmBench&, const hmi::AlarmEvent&)> OnEvent(int rule, int kind,
                                                                 std::function<void(AlarmBench&)> act) {
    // Captures by copy, because the returned function is kept in the sequence table and runs long
    // after these arguments are gone.
    return [=](AlarmBench& bench, const hmi::AlarmEvent& event) {
        if (event.rule == rule && event.kind == kind) act(bench);
    };
}

// Tags 1.. holding `values`, each watched by the bit rule of its id.
std::function<void(AlarmBench&)> TagsWithBitRules(std::vector<double> values) {
    return [values](AlarmBench& bench) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int id = static_cast<int>(i) + 1;
            bench.AddTag(id, values[i]);
            bench.AddBitRule(id, id);
        }
    };
}

// Tag 7 put before every other tag, as an edit that moves the revision does.
void InsertTagInFront(AlarmBench& bench) {
    HmiTag tag;
    tag.id = 7;
    // Every other tag moves up one place: what was tags[0] is tags[1] afterwards, and the
    // sequences that call this index accordingly.
    bench.tags.insert(bench.tags.begin(), tag);
    ++bench.tags_revision;
}

// Grows the list past its capacity, so that it moves.
void AddTagMovingTheList(AlarmBench& bench, int id, double value) {
    // With size equal to capacity, the next push must reallocate. shrink_to_fit is only a request,
    // so the check below confirms that the data did move.
    bench.tags.shrink_to_fit();
    const HmiTag* was = bench.tags.data();
    bench.AddTag(id, value);
    EXPECT_NE(bench.tags.data(), was);
}

// Every rule of a pass is judged on what its tags held when the pass began, however the tag list
// changed between passes; what an event's action changes during the pass is judged by the next.
TEST_F(AlarmBench, APassJudgesWhatItsTagsHeldAsItBegan) {
    constexpr int R = kRaised, C = kRecovered, I = kInvalid, V = kRestored;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using B = AlarmBench&;
    // Each entry gives a name, a setup and its passes; a pass lists the change before it, the
    // action during it, the expected (rule, kind) events and sometimes their addresses. A nullptr
    // means no change or no action. Unless set otherwise, bit rules test bit 0 for 1.
    const SightSequence sequences[] = {
        {"a tag renumbered in place, then the revision moved",
         [](B b) {
             // Rule 2 watches tag 3, which doesn't exist yet. Renumbering tag 1 to 3 in place
             // costs rule 1 its tag at once, but rule 2 finds the tag only after the revision has
             // moved, and then restores and raises together.
             b.AddTag(1, 1);
             b.AddTag(2, 0);
             b.AddBitRule(1, 1);
             b.AddBitRule(2, 3);
         },
         {{nullptr, nullptr, {{1, R}, {2, I}}},
          {[](B b) { b.tags[0].id = 3; }, nullptr, {{1, I}}},
          {[](B b) { ++b.tags_revision; }, nullptr, {{2, V}, {2, R}}}}},
        {"two tags swapped, then the revision moved",
         TagsWithBitRules({1, 0}),
         {{nullptr, nullptr, {{1, R}}},
          {[](B b) { std::swap(b.tags[0], b.tags[1]); }, nullptr, {{1, I}, {2, I}}},
          {[](B b) { ++b.tags_revision; }, nullptr, {{1, V}, {2, V}}},
          {[](B b) { b.tags[0].value = 1; }, nullptr, {{2, R}}, {"M2"}}}},
        {"a tag removed from the middle, same revision",
         TagsWithBitRules({1, 1, 1}),
         {{nullptr, nullptr, {{1, R}, {2, R}, {3, R}}},
          {[](B b) {
               // Tag 3 slides into the place of tag 2, so the next line sets tag 3 to 0. Rule 3
               // must follow its tag and recover, and rule 2 must report its tag missing instead
               // of reading the one now lying there.
               b.tags.erase(b.tags.begin() + 1);
               b.tags[1].value = 0;
           },
           nullptr,
           {{2, I}, {3, C}},
           {"未配置", "M3"}}}},
        {"the list moved at the same revision; a compare tag appears",
         [](B b) {
             b.AddTag(1, 0);
             b.AddTag(2, 1);
             b.AddBitRule(1, 1);
             // Tag 2 is there, but the limit, tag 9, is not, and a missing limit makes the whole
             // condition invalid.
             b.AddCompareRule(2, 2, 0, 0).compare_source = 1;
             b.rules.back().compare_tag_id = 9;
         },
         {{nullptr, nullptr, {{2, I}}},
          {[](B b) {
               b.tags[0].value = 1;
               AddTagMovingTheList(b, 9, 1);
           },
           nullptr,
           {{1, R}, {2, V}, {2, R}}},
          {[](B b) {
               // Swapping in a copy gives the list new storage with equal contents, size and
               // revision. The value then written to tag 9 must be read from the new storage: 1 >=
               // 2 fails and rule 2 recovers.
               std::vector<HmiTag> copy(b.tags);
               b.tags.swap(copy);
               b.tags[2].value = 2;
           },
           nullptr,
           {{2, C}}}}},
        {"duplicate ids: the first tag of an id is the rule's",
         [](B b) {
             b.AddTag(5, 0);
             b.AddTag(1, 0);
             b.AddBitRule(1, 1);
         },
         {{nullptr, nullptr, {}},
          {[](B b) {
               // Now two tags have the id 1. Rule 1 raises on the first one's 1; in the next pass
               // the values trade places and it recovers, so the second tag is not read.
               b.tags[0].id = 1;
               b.tags[0].value = 1;
               ++b.tags_revision;
           },
           nullptr,
           {{1, R}}},
          {[](B b) {
               b.tags[0].value = 0;
               b.tags[1].value = 1;
           },
           nullptr,
           {{1, C}}}}},
        {"tags numbered 0 and negative",
         [](B b) {
             // Zero and negative numbers are ordinary ids here: rules 1 and 2 find these tags and
             // raise.
             b.AddTag(0, 1);
             b.AddTag(-4, 1);
             b.AddTag(2, 0);
             b.AddBitRule(1, 0);
             b.AddBitRule(2, -4);
             b.AddBitRule(3, 2);
         },
         {{nullptr, nullptr, {{1, R}, {2, R}}},
          {[](B b) { b.tags[1].value = 0; }, nullptr, {{2, C}}},
          {[](B b) {
               b.tags[0].id = 3;
               ++b.tags_revision;
           },
           nullptr,
           {{1, I}}}}},
        {"rules with no tag, until a tag numbered 0 comes",
         [](B b) {
             // While no tag is numbered 0, an id of 0 leads nowhere. Rule 1 lacks its own tag and
             // shows the unconfigured address; rule 2 lacks only its limit and shows M1. When tag
             // 0 arrives holding 0, rule 1 is merely restored, while 1 >= 0 also raises rule 2.
             b.AddTag(1, 1);
             b.AddBitRule(1, 0);
             b.AddCompareRule(2, 1, 0, 0).compare_source = 1;
             b.rules.back().compare_tag_id = 0;
         },
         {{nullptr, nullptr, {{1, I}, {2, I}}, {"未配置", "M1"}},
          {nullptr, nullptr, {}},
          {[](B b) { b.AddTag(0, 0); }, nullptr, {{1, V}, {2, V}, {2, R}}}}},
        {"a compare tag missing, numbered in place, then the revision moved",
         [](B b) {
             // Renumbering tag 3 to 2 in place supplies the missing limit, yet the rule stays
             // invalid until the revision moves. Then 5 >= 4 raises it, and a limit of 6 makes it
             // recover.
             b.AddTag(1, 5);
             b.AddTag(3, 4);
             b.AddCompareRule(1, 1, 0, 0).compare_source = 1;
             b.rules.back().compare_tag_id = 2;
         },
         {{nullptr, nullptr, {{1, I}}},
          {[](B b) { b.tags[1].id = 2; }, nullptr, {}},
          {[](B b) { ++b.tags_revision; }, nullptr, {{1, V}, {1, R}}},
          {[](B b) { b.tags[1].value = 6; }, nullptr, {{1, C}}}}},
        {"an action changes the tags of later and earlier rules",
         [](B b) {
             b.AddTag(1, 0);
             b.AddTag(2, 1);
             b.AddTag(3, 5);
             b.AddTag(4, 0);
             b.AddBitRule(1, 1);
             b.AddBitRule(2, 2);
             b.AddCompareRule(3, 3, 0, 0);
             b.AddBitRule(4, 4);
         },
         {{nullptr, nullptr, {{2, R}, {3, R}}},
          {[](B b) {
               b.tags[0].value = 1;
               b.tags[3].value = 1;
           },
           [](B b, const hmi::AlarmEvent& event) {
               // Rule 1's raise spoils the tags of rules 2 and 3, which come later in the pass,
               // and rule 4's raise clears the tag of rule 1, which is already done. None of this
               // shows until the next pass.
               OnEvent(1, R, [](B b) {
                   b.tags[1].valid = false;
                   b.tags[2].value = std::numeric_limits<double>::quiet_NaN();
               })(b, event);
               OnEvent(4, R, [](B b) { b.tags[0].value = 0; })(b, event);
           },
           {{1, R}, {4, R}}},
          {nullptr, nullptr, {{1, C}, {2, I}, {3, I}}},
          {[=](B b) {
               b.tags[1].valid = true;
               // Infinity is as invalid as the NaN before it, so rule 3 pushes nothing while rule
               // 2 is restored.
               b.tags[2].value = inf;
           },
           nullptr,
           {{2, V}}}}},
        {"the first pass",
         TagsWithBitRules({1, 0, 1}),
         {{nullptr,
           OnEvent(1, R,
                   [](B b) {
                       // Nothing is known from an earlier pass here, and still tag 3 is judged as
                       // valid and tag 2 as 0; the changes count one pass later.
                       b.tags[1].value = 1;
                       b.tags[2].valid = false;
                   }),
           {{1, R}, {3, R}}},
          {nullptr, nullptr, {{2, R}, {3, I}}}}},
        {"a rule added between passes",
         [](B b) {
             b.AddTag(1, 0);
             b.AddTag(2, 0);
             b.AddBitRule(1, 1);
         },
         {{nullptr, nullptr, {}},
          {[](B b) {
               // Rule 2 is new in this pass, so no earlier pass has looked up its tag. It is still
               // judged on the 0 held at the start, not on the 1 that rule 1's action writes.
               b.tags[0].value = 1;
               b.AddBitRule(2, 2);
           },
           OnEvent(1, R, [](B b) { b.tags[1].value = 1; }),
           {{1, R}}},
          {nullptr, nullptr, {{2, R}}}}},
        {"a rule removed from the front moves the others",
         TagsWithBitRules({0, 0, 0}),
         {{nullptr, nullptr, {}},
          {[](B b) {
               // Rules 2 and 3 move down one place but keep their own tags: tags[1] is still tag
               // 2, which raises rule 2 and not the rule now in second place.
               b.rules.erase(b.rules.begin());
               b.tags[1].value = 1;
           },
           OnEvent(2, R, [](B b) { b.tags[2].value = 1; }),
           {{2, R}}},
          {nullptr, nullptr, {{3, R}}}}},
        {"a rule re-enabled after its tag moved",
         TagsWithBitRules({0, 0}),
         {{nullptr, nullptr, {}},
          {[](B b) { b.rules[1].enabled = false; }, nullptr, {}},
          {[](B b) {
               // Rule 2 sat out a pass and its tag has moved from tags[1] to tags[2] since it was
               // last looked up. The 1 written to tags[1] therefore belongs to tag 1.
               InsertTagInFront(b);
               b.rules[1].enabled = true;
               b.tags[1].value = 1;
           },
           OnEvent(1, R, [](B b) { b.tags[2].value = 1; }),
           {{1, R}}},
          {nullptr, nullptr, {{2, R}}}}},
        {"a rule edited in the pass its tag moved",
         TagsWithBitRules({0, 0}),
         {{nullptr, nullptr, {}},
          {[](B b) {
               InsertTagInFront(b);
               b.tags[1].value = 1;
               // With trigger 0, rule 2 holds while tag 2 is 0. The action writes 1 to that tag
               // during the pass, so the raise still comes and the recovery follows in the next
               // one.
               b.rules[1].trigger_value = 0;
           },
           OnEvent(1, R, [](B b) { b.tags[2].value = 1; }),
           {{1, R}, {2, R}},
           {"M1", "M2"}},
          {nullptr, nullptr, {{2, C}}}}},
        {"an action moves the list between a restore and a raise",
         [](B b) {
             b.AddTag(1, 0);
             b.AddTag(2, 1).valid = false;
             b.AddBitRule(1, 1);
             b.AddBitRule(2, 2);
         },
         {{nullptr, nullptr, {{2, I}}},
          {[](B b) {
               b.tags[0].value = 1;
               b.tags[1].valid = true;
           },
           [](B b, const hmi::AlarmEvent& event) {
               OnEvent(1, R, [](B b) { AddTagMovingTheList(b, 8, 0); })(b, event);
               // This runs between the two events of rule 2. The raise still follows from the 1
               // held at the start, although the tag now holds 0, and its address M2 has to come
               // from the moved list.
               OnEvent(2, V, [](B b) {
                   AddTagMovingTheList(b, 9, 0);
                   b.tags[1].value = 0;
               })(b, event);
           },
           {{1, R}, {2, V}, {2, R}},
           {"M1", "M2", "M2"}},
          {nullptr, nullptr, {{2, C}}}}},
        {"actions erase tags",
         TagsWithBitRules({0, 0, 0}),
         {{nullptr, nullptr, {}},
          {[](B b) {
               for (HmiTag& tag : b.tags) tag.value = 1;
           },
           [](B b, const hmi::AlarmEvent& event) {
               // The verdicts stand although the tags are gone, so all three rules raise. The
               // address is looked up when an event is pushed: rule 1's came before the erasure,
               // while rules 2 and 3 find no tag.
               OnEvent(1, R, [](B b) { b.tags.erase(b.tags.begin(), b.tags.begin() + 2); })(b, event);
               OnEvent(2, R, [](B b) { b.tags.clear(); })(b, event);
           },
           {{1, R}, {2, R}, {3, R}},
           {"M1", "未配置", "未配置"}},
          {nullptr, nullptr, {{1, I}, {2, I}, {3, I}}}}},
        {"an action switches which tags await a reading",
         TagsWithBitRules({0, 1, 1}),
         {{nullptr, nullptr, {{2, R}, {3, R}}},
          {[](B b) {
               b.tags[0].value = 1;
               b.tags[1].valid = false;
               b.tags[2].valid = false;
               // Only rule 3 is excused when the pass starts, and the switch made by the action
               // doesn't change that. In the next pass rule 3 reports its loss; rule 2 already has
               // and stays silent.
               b.awaiting_reading = {3};
           },
           OnEvent(1, R, [](B b) { b.awaiting_reading = {2}; }),
           {{1, R}, {2, I}}},
          {nullptr, nullptr, {{3, I}}}}},
        {"values at the ends",
         [](B b) {
             b.AddTag(1, 4294967295.0, kHmiValueUInt32);
             b.AddTag(2, 0, kHmiValueFloat32);
             // Rule 1 tests bit 31 of tag 1, and rule 2 compares the same tag with tag 2. Values
             // that fit no 32-bit pattern make only the first rule invalid; infinity, NaN and
             // String make both invalid.
             b.AddBitRule(1, 1, 31, 1);
             b.AddCompareRule(2, 1, 0, 0).compare_source = 1;
             b.rules.back().compare_tag_id = 2;
         },
         {{nullptr, nullptr, {{1, R}, {2, R}}},
          {[](B b) {
               // As Int32 this value still has bit 31 set, so rule 1 stays raised, while as a
               // number it is below 0 and rule 2 recovers.
               b.tags[0].value = -2147483648.0;
               b.tags[0].value_type = kHmiValueInt32;
           },
           nullptr,
           {{2, C}}},
          {[=](B b) { b.tags[1].value = -inf; }, nullptr, {{2, I}}},
          {[=](B b) { b.tags[0].value = nan; }, nullptr, {{1, I}}},
          {[=](B b) {
               b.tags[0].value = inf;
               b.tags[1].value = 0;
           },
           nullptr,
           {}},
          {[](B b) { b.tags[0].value = 4294967296.0; }, nullptr, {{2, V}, {2, R}}},
          {[](B b) { b.tags[0].value = -2147483649.0; }, nullptr, {{2, C}}},
          {[](B b) {
               // Bit 31 is set in 2147483648, but a String tag is invalid whatever it holds. When
               // the type goes back to UInt32, rule 1 is only restored, being still active, and
               // rule 2 is restored and raised.
               b.tags[0].value = 2147483648.0;
               b.tags[0].value_type = kHmiValueString;
           },
           nullptr,
           {{2, I}}},
          {[](B b) { b.tags[0].value_type = kHmiValueUInt32; }, nullptr, {{1, V}, {2, V}, {2, R}}},
          {[](B b) { b.tags[0].value = 0; }, OnEvent(1, C, [=](B b) { b.tags[1].value = nan; }), {{1, C}}},
          {nullptr, nullptr, {{2, I}}}}},
    };
    for (const SightSequence& sequence : sequences) {
        StartAnew();
        sequence.setup(*this);
        for (std::size_t pass = 0; pass < sequence.passes.size(); ++pass) {
            const SightPass& step = sequence.passes[pass];
            if (step.before) step.before(*this);
            runtime.callback = [this, &step](const hmi::AlarmEvent& event) {
                // The event is kept before the action runs, so `delivered` has the events in the
                // order they were pushed.
                delivered.push_back(event);
                if (step.during) step.during(*this, event);
            };
            const std::size_t first = delivered.size();
            EXPECT_EQ(RuleEventsOfPass(), step.events) << sequence.name << ", pass " << pass + 1;
            // Also bounded by what was delivered: missing events have already failed the
            // comparison above and must not be indexed.
            for (std::size_t i = 0; i < step.addresses.size() && first + i < delivered.size(); ++i)
                EXPECT_EQ(delivered[first + i].address, step.addresses[i]) << sequence.name << ", pass " << pass + 1;
        }
    }
}

TEST_F(AlarmBench, DisabledAndDeletedRulesDropTheirStateSilently) {
    AddTag(1, 1);
    AddBitRule(1, 1);
    AddBitRule(2, 1);
    EXPECT_EQ(Pass(), (Kinds{kRaised, kRaised}));
    rules[0].enabled = false;
    rules.pop_back();
    // Neither the disabled nor the deleted rule recovers, though both were raised. The disabled
    // rule keeps its count of 1 but is no longer active.
    EXPECT_EQ(Pass(), Kinds{});
    EXPECT_FALSE(rules[0].active);
    EXPECT_EQ(rules[0].count, 1);
    EXPECT_TRUE(runtime.states.empty());
    EXPECT_TRUE(runtime.snapshots.empty());
    EXPECT_TRUE(runtime.evaluated.empty());
    rules[0].enabled = true;
    EXPECT_EQ(Pass(), Kinds{kRaised}) << "re-enabled: a new rule";
}

TEST_F(AlarmBench, AcknowledgementNeedsAnUnacknowledgedRaise) {
    AddTag(1, 0);
    AddBitRule(1, 1);
    Pass();
    EXPECT_FALSE(hmi::AcknowledgeAlarm(rules[0], Inputs(), runtime, "t")) << "never raised";
    tags[0].value = 1;
    Pass();
    tags[0].value = 0;
    EXPECT_EQ(Pass(), Kinds{kRecovered});
    tags.clear();
    // Recovery doesn't settle a raise, so it can still be acknowledged, even with its tag gone.
    // The second try fails because each raise is acknowledged once.
    EXPECT_TRUE(hmi::AcknowledgeAlarm(rules[0], Inputs(), runtime, "t")) << "recovered but not yet acknowledged";
    EXPECT_EQ(delivered.back().kind, kAcknowledged);
    EXPECT_EQ(delivered.back().address, "未配置");
    EXPECT_FALSE(hmi::AcknowledgeAlarm(rules[0], Inputs(), runtime, "t"));
}

TEST_F(AlarmBench, DroppedLiveStatesStartAnew) {
    AddTag(1, 1);
    AddBitRule(1, 1);
    EXPECT_EQ(Pass(), Kinds{kRaised});
    runtime.ClearLive();
    // The condition has held all along, but with its live state dropped the rule looks new and is
    // raised again.
    EXPECT_EQ(Pass(), Kinds{kRaised}) << "as after opening a project";
    EXPECT_EQ(runtime.states.at(1).raise_count, 1u);
    EXPECT_EQ(Pass(), Kinds{});
}

TEST_F(AlarmBench, EventListKeepsTheNewest2000WhileSeqCounts) {
    // The first of the 2001 events is dropped while its number stays used, leaving seq 2 to 2001.
    // ClearLive also sets next_seq back to 0, and the event after that gets 1.
    for (int i = 0; i < 2001; ++i) runtime.PushEvent(1, kRaised, "M1", "x", "t");
    ASSERT_EQ(runtime.events.size(), 2000u);
    EXPECT_EQ(runtime.events.front().seq, 2u);
    EXPECT_EQ(runtime.events.back().seq, 2001u);
    runtime.ClearLive();
    EXPECT_TRUE(runtime.events.empty());
    EXPECT_EQ(runtime.next_seq, 0u);
}

}  // namespace
